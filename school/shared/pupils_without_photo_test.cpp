// The lists read pupils through the index that leaves their photos out, and tell whether a pupil
// has a photo from the index of those who have one. Here each list is set against the plain query
// on the pupils' table, on a generated school where pupils share names, some have a photo, some an
// empty one and some none: same rows, same values, same order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "school/documents/french_texts.hpp"
#include "school/shared/formatting.hpp"
#include "school/screens/payments/payments.hpp"
#include "school/screens/payments/receipts.hpp"
#include "school/screens/payments/tracking/finance_tracking.hpp"
#include "school/screens/photos/photos.hpp"
#include "school/screens/students/students.hpp"
#include "school/screens/years/screen_test_env.hpp"
#include "storage/test_support/sample_school.hpp"

namespace tavelune::school {
namespace {

using Json = shell::Json;

constexpr const char* kPlainPupilColumns =
    "s.id, s.registration_number, s.last_name, s.first_name, s.gender, s.birth_date, s.birth_place, "
    "s.address, s.guardian_name, s.guardian_phone, s.notes, s.created_at, "
    "(COALESCE(s.photo_data,'')<>'') AS has_photo";

const std::string kPlainChoicesSql =
    std::string("SELECT s.id, s.registration_number, s.last_name, s.first_name, "
                "(COALESCE(s.photo_data,'')<>'') AS has_photo") +
    ", EXISTS (SELECT 1 FROM enrollments current_e WHERE current_e.student_id = s.id "
    "AND current_e.academic_year_id = $1) AS enrolled_current_year, "
    "(SELECT ay.label FROM enrollments previous_e JOIN academic_years ay ON ay.id = previous_e.academic_year_id "
    "WHERE previous_e.student_id = s.id ORDER BY ay.start_date DESC,previous_e.id DESC LIMIT 1) AS last_year, "
    "(SELECT pc.name FROM enrollments previous_e JOIN academic_years ay ON ay.id = previous_e.academic_year_id "
    "JOIN classes pc ON pc.id = previous_e.class_id "
    "WHERE previous_e.student_id = s.id ORDER BY ay.start_date DESC,previous_e.id DESC LIMIT 1) AS last_class "
    "FROM students s ORDER BY s.last_name, s.first_name";

std::string textOf(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The receipts grouped the plain way: a copy of each first line's columns, sums made in line order.
Json plainSummaries(const Json& lines) {
    Json summaries = Json::array();
    std::unordered_map<std::string, std::size_t> indexOfKey;
    for (const Json& line : lines) {
        const auto [found, isNew] = indexOfKey.try_emplace(textOf(line, "receipt_key"), summaries.size());
        if (isNew) {
            Json summary = Json::object();
            for (const char* column : {"id", "receipt_key", "receipt_number", "payment_date", "student", "class_name",
                                       "method", "mobile_operator", "reference"}) {
                summary[column] = line.value(column, Json());
            }
            summary["categories"] = Json::array();
            summary["amount"] = 0.0;
            summaries.push_back(summary);
        }
        Json& summary = summaries[found->second];
        std::string label = textOf(line, "category");
        if (const std::string month = textOf(line, "period_month"); !month.empty()) {
            label += " · " + (monthLabel(month).empty() ? month : monthLabel(month));
        }
        summary["categories"].push_back(label);
        summary["amount"] = summary["amount"].get<double>() + numberOrZero(line["amount"]);
    }
    return summaries;
}

struct PupilsWithAndWithoutPhotos : ::testing::Test, tavelune::testing::ScreenCommands {
    Json year;

    // The year's payment lines by the plain joins on the pupils' table.
    Json plainLinesOf(const Json& yearId) {
        return rows(std::string("SELECT p.id, p.receipt_number, p.payment_date, p.period_month, p.amount, p.method, "
                                "p.mobile_operator, p.reference, s.last_name || ' ' || COALESCE(s.first_name,'') AS student, "
                                "c.name AS class_name, COALESCE(pft.name,pc.name,a.name,'Paiement') AS category, "
                                "COALESCE(NULLIF(p.batch_id,''),'LEGACY-'||p.id) AS receipt_key FROM payments p "
                                "JOIN enrollments e ON e.id=p.enrollment_id JOIN students s ON s.id=e.student_id "
                                "LEFT JOIN classes c ON c.id=e.class_id "
                                "LEFT JOIN payment_fee_types pft ON pft.id=p.fee_type_id "
                                "LEFT JOIN payment_categories pc ON pc.id=p.category_id "
                                "LEFT JOIN activities a ON a.id=p.activity_id "
                                "WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC"),
                    Json::array({yearId}));
    }

    void SetUp() override {
        registerStudentsCommands(table);
        registerPhotosCommands(table);
        registerPaymentsCommands(table);
        registerFinanceTrackingCommands(table);
        signInAs("directeur");
        const tavelune::testing::SampleSchool school = db->onWriter([](storage::Connection& c) {
            return tavelune::testing::fillSampleSchool(c, {.years = 3, .pupils = 240, .enrolledPerYear = 150, .classesPerYear = 6,
                                                 .paymentsPerEnrollment = 4});
        });
        year = school.yearIds.back();
        // Names shared by many pupils, so that the order of equal names shows; photos of every kind.
        db->execute("UPDATE students SET last_name='Rakoto', first_name='Hery' WHERE id%5=0");
        db->execute("UPDATE students SET last_name='Rabe', first_name=NULL WHERE id%7=0");
        db->execute("UPDATE students SET photo_data='data:image/jpeg;base64,/9j/'||hex(randomblob(3000)) WHERE id%3=0");
        db->execute("UPDATE students SET photo_data=NULL WHERE id%3=1 AND id%2=0");
        db->execute("UPDATE students SET photo_data='' WHERE id%3=2");
        // Receipts of several lines, monthly and not, with cents.
        db->execute("UPDATE payments SET batch_id='B-'||enrollment_id, amount=amount+0.25*(id%4) WHERE id%2=0");
    }
};

TEST_F(PupilsWithAndWithoutPhotos, EachListMatchesThePlainQueryOnThePupilsTable) {
    ASSERT_GT(count("SELECT COUNT(*) FROM students WHERE COALESCE(photo_data,'')<>''"), 0);
    ASSERT_GT(count("SELECT COUNT(*) FROM students WHERE photo_data IS NULL"), 0);
    struct Case {
        const char* command;
        std::string plainSql;
    };
    const Case cases[] = {
        {"students.list",
         std::string("SELECT e.id AS enrollment_id, e.enrollment_date, e.status, e.class_id, c.name AS class_name, ") +
             kPlainPupilColumns +
             " FROM enrollments e JOIN students s ON s.id = e.student_id JOIN classes c ON c.id = e.class_id "
             "WHERE e.academic_year_id = $1 ORDER BY s.last_name, s.first_name"},
        {"students.choices", kPlainChoicesSql},
        {"photos.pupils",
         "SELECT e.id AS enrollment_id, s.id, s.last_name, s.first_name, s.gender, s.birth_date, "
         "(COALESCE(s.photo_data,'')<>'') AS has_photo, "
         "c.id AS class_id, c.name AS class_name FROM enrollments e JOIN students s ON s.id=e.student_id "
         "JOIN classes c ON c.id=e.class_id WHERE e.academic_year_id=$1 ORDER BY c.name, s.last_name, s.first_name"},
        {"payments.pupils",
         "SELECT e.id, e.class_id, s.last_name || ' ' || COALESCE(s.first_name,'') AS name, c.name AS class_name "
         "FROM enrollments e JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
         "WHERE e.academic_year_id=$1 ORDER BY c.name, s.last_name, s.first_name, e.id"},
    };
    for (const Case& c : cases) {
        const Json listed = ok(c.command, {{"yearId", year}});
        ASSERT_GT(listed.size(), 100u) << c.command;
        EXPECT_EQ(listed.dump(), rows(c.plainSql, Json::array({year})).dump()) << c.command;
    }
}

// The latest enrolment of each pupil, made in one pass over the enrolments, is the one the plain
// sub-selects find: years that start on the same day (the enrolment's id decides), and a year that
// starts last though it was created first.
TEST_F(PupilsWithAndWithoutPhotos, ChoicesFindTheLatestEnrolmentAsThePlainQueryDoes) {
    const Json years = rows("SELECT id FROM academic_years ORDER BY id");
    ASSERT_EQ(years.size(), 3u);
    ASSERT_GT(count("SELECT COUNT(*) FROM (SELECT student_id FROM enrollments GROUP BY student_id HAVING COUNT(*) > 1)"), 50);
    for (const char* starts : {"'2024-09-01'", "CASE WHEN id=(SELECT MIN(id) FROM academic_years) THEN '2030-01-01' ELSE '2024-09-01' END",
                               "CASE WHEN id=(SELECT MAX(id) FROM academic_years) THEN '2020-09-01' ELSE start_date END"}) {
        db->execute(std::string("UPDATE academic_years SET start_date=") + starts);
        for (const Json& viewed : years) {
            const Json listed = ok("students.choices", {{"yearId", viewed["id"]}});
            ASSERT_GT(listed.size(), 100u);
            EXPECT_EQ(listed.dump(), rows(kPlainChoicesSql, Json::array({viewed["id"]})).dump()) << starts;
        }
    }
}

// The finance figures' lines by the plain query, joins and all, read as the figures read row objects.
std::vector<FinanceLine> plainFinanceLines(storage::Database& db, const Json& year) {
    const auto idOf = [](const Json& value) -> std::optional<std::int64_t> {
        if (!value.is_number()) return std::nullopt;
        return value.is_number_float() ? static_cast<std::int64_t>(value.get<double>()) : value.get<std::int64_t>();
    };
    std::vector<FinanceLine> lines;
    for (const Json& row : db.select("SELECT p.enrollment_id, p.fee_type_id, p.activity_id, p.payment_date, p.amount FROM payments p "
                                     "JOIN enrollments e ON e.id=p.enrollment_id JOIN students s ON s.id=e.student_id "
                                     "WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC",
                                     Json::array({year}))) {
        lines.push_back({idOf(row["enrollment_id"]), idOf(row["fee_type_id"]), idOf(row["activity_id"]),
                         row["payment_date"].is_string() ? row["payment_date"].get<std::string>() : std::string(),
                         numberOrZero(row["amount"])});
    }
    return lines;
}

TEST_F(PupilsWithAndWithoutPhotos, ReceiptsAndFinanceRowsMatchThePlainReading) {
    const Json plainLines = plainLinesOf(year);
    EXPECT_EQ(paymentLines(*db, year).dump(), plainLines.dump());
    const Json receipts = ok("payments.receipts", {{"yearId", year}});
    ASSERT_GT(receipts.size(), 100u);
    ASSERT_LT(receipts.size(), plainLines.size());  // some receipts hold several lines
    EXPECT_EQ(receipts.dump(), plainSummaries(plainLines).dump());

    const FinanceRows finance = financeRowsOfYear(*db, year, true);
    EXPECT_TRUE(finance.payments == plainFinanceLines(*db, year));
    EXPECT_EQ(pupilRows(finance.pupils).dump(), ok("payments.pupils", {{"yearId", year}}).dump());
}

// The receipts read their lines' names apart from the lines, and the finance figures check their
// lines' enrolments the same way: here lines point to whatever an old file without its foreign
// keys may hold, and both still are the plain reading's.
TEST_F(PupilsWithAndWithoutPhotos, ReceiptsAndFinanceLinesMatchThePlainReadingWhateverTheirLinesPointTo) {
    const std::int64_t otherYear = count("SELECT MIN(academic_year_id) FROM enrollments");
    ASSERT_NE(otherYear, year.get<std::int64_t>());
    const Json params = Json::array({year, otherYear});
    db->onWriter([&](storage::Connection& c) {
        c.exec("PRAGMA foreign_keys = OFF");
        const char* odd[] = {
            // A legacy category, a fee type gone (its category then names the line), nothing at all.
            "INSERT INTO payment_categories (academic_year_id,name) VALUES ($1,'Cantine')",
            "UPDATE payments SET fee_type_id=NULL, activity_id=NULL, category_id=(SELECT MAX(id) FROM payment_categories) "
            "WHERE academic_year_id=$1 AND id%11=0",
            "UPDATE payments SET fee_type_id=999999, category_id=(SELECT MAX(id) FROM payment_categories) "
            "WHERE academic_year_id=$1 AND id%13=0",
            "UPDATE payments SET fee_type_id=NULL, activity_id=NULL, category_id=NULL WHERE academic_year_id=$1 AND id%17=0",
            "INSERT INTO payment_categories (academic_year_id,name) VALUES ($1,'')",
            "UPDATE payments SET fee_type_id=NULL, activity_id=NULL, period_month='', "
            "category_id=(SELECT MAX(id) FROM payment_categories) WHERE academic_year_id=$1 AND id%31=0",
            // A class gone; enrolments gone, not a number, of another year; a pupil gone.
            "UPDATE enrollments SET class_id=888888 WHERE id=(SELECT MAX(enrollment_id) FROM payments WHERE academic_year_id=$1)",
            "UPDATE payments SET enrollment_id=999999 WHERE academic_year_id=$1 AND id%19=0",
            "UPDATE payments SET enrollment_id='abc' WHERE academic_year_id=$1 AND id%23=0",
            "UPDATE payments SET enrollment_id=(SELECT MIN(id) FROM enrollments WHERE academic_year_id=$2) "
            "WHERE academic_year_id=$1 AND id%29=0",
            "DELETE FROM students WHERE id=(SELECT e.student_id FROM enrollments e WHERE e.academic_year_id=$1 "
            "ORDER BY e.id LIMIT 1 OFFSET 3)",
        };
        for (const char* sql : odd) c.execute(sql, std::string(sql).find("$2") != std::string::npos ? params : Json::array({year}));
        c.exec("PRAGMA foreign_keys = ON");
    });
    const Json plainLines = plainLinesOf(year);
    ASSERT_LT(plainLines.size(), static_cast<std::size_t>(count("SELECT COUNT(*) FROM payments WHERE academic_year_id=$1", Json::array({year}))));
    const Json plain = plainSummaries(plainLines);
    for (const char* shown : {"Cantine", "Paiement", ""}) {
        EXPECT_NE(plain.dump().find(std::string("[\"") + shown + "\""), std::string::npos) << shown;
    }
    EXPECT_NE(plain.dump().find("\"class_name\":null"), std::string::npos);
    EXPECT_EQ(ok("payments.receipts", {{"yearId", year}}).dump(), plain.dump());
    // The finance figures leave out the same lines.
    const std::vector<FinanceLine> plainFinance = plainFinanceLines(*db, year);
    EXPECT_EQ(plainFinance.size(), plainLines.size());
    EXPECT_TRUE(financeRowsOfYear(*db, year, true).payments == plainFinance);
    // One receipt read by itself reads its names one by one: the same summary.
    for (std::size_t i = 0; i < plain.size(); i += 7) {
        EXPECT_EQ(ok("payments.receipt", {{"yearId", year}, {"receiptKey", plain[i]["receipt_key"]}}), Json::array({plain[i]}))
            << plain[i]["receipt_key"];
    }
}

// The re-enrolment choices find each pupil's latest enrolment in one sorted pass: here years start
// on the same day, classes are gone and enrolments point to no pupil, and the choices still are the
// plain query's.
TEST_F(PupilsWithAndWithoutPhotos, ChoicesMatchThePlainQueryWhateverTheEnrolmentsHold) {
    db->onWriter([&](storage::Connection& c) {
        c.exec("PRAGMA foreign_keys = OFF");
        const char* odd[] = {
            // Two years that start on the same day: the later enrolment comes first.
            "UPDATE academic_years SET start_date=(SELECT start_date FROM academic_years WHERE id=$1) "
            "WHERE id=(SELECT MIN(id) FROM academic_years)",
            // The class of some latest enrolments gone: the class before it is the one shown.
            "DELETE FROM classes WHERE id=(SELECT MIN(class_id) FROM enrollments WHERE academic_year_id=$1)",
            // A pupil never enrolled, enrolments of no pupil.
            "INSERT INTO students (registration_number,last_name,first_name) VALUES ('SEUL-1','Andria',NULL)",
            "UPDATE enrollments SET student_id='abc' WHERE id=(SELECT MIN(id) FROM enrollments)",
            "UPDATE enrollments SET student_id=999999 WHERE id=(SELECT MAX(id) FROM enrollments)",
        };
        for (const char* sql : odd) c.execute(sql, std::string(sql).find("$1") != std::string::npos ? Json::array({year}) : Json::array());
        c.exec("PRAGMA foreign_keys = ON");
    });
    const Json plain = rows(kPlainChoicesSql, Json::array({year}));
    const std::string shown = plain.dump();
    EXPECT_NE(shown.find("\"last_class\":null,\"last_name\":\"Andria\""), std::string::npos);
    const Json choices = ok("students.choices", {{"yearId", year}});
    EXPECT_EQ(choices.dump(), shown);
    // Pupils of the class gone were enrolled in an older year too: their last class is that year's.
    ASSERT_GT(count("SELECT COUNT(*) FROM enrollments e WHERE e.class_id NOT IN (SELECT id FROM classes) AND EXISTS "
                    "(SELECT 1 FROM enrollments older WHERE older.student_id=e.student_id AND older.id<>e.id)"),
              0);
}

TEST_F(PupilsWithAndWithoutPhotos, APhotoSavedOrRemovedShowsAtOnce) {
    const std::int64_t pupil = count("SELECT MIN(id) FROM students WHERE COALESCE(photo_data,'')=''");
    const auto hasPhoto = [&] {
        for (const Json& row : ok("students.choices", {{"yearId", year}})) {
            if (row["id"] == pupil) return row["has_photo"].get<int>();
        }
        return -1;
    };
    EXPECT_EQ(hasPhoto(), 0);
    db->execute("UPDATE students SET photo_data='data:image/png;base64,iVBO' WHERE id=$1", Json::array({pupil}));
    EXPECT_EQ(hasPhoto(), 1);
    db->execute("UPDATE students SET photo_data='' WHERE id=$1", Json::array({pupil}));
    EXPECT_EQ(hasPhoto(), 0);
}

}  // namespace
}  // namespace tavelune::school
