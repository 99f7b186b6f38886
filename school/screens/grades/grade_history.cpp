#include "school/screens/grades/grade_history.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "school/shared/blank_text.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "shell/json_text.hpp"
#include "shell/text/lower_case.hpp"

namespace tavelune::school {
namespace {

using storage::Json;
using storage::RowView;

// The grades are reached through the enrolments (the year is checked on each grade, not used to
// look them up), so that a search reads only its pupils' grades. The CROSS JOIN (an inner join
// whose left side SQLite keeps as the outer loop) looks each pupil and class up once per
// enrolment instead of once per grade: the same rows, 9% fewer instructions for "élève 25".
const std::string kHistorySql =
    "SELECT e.id AS enrollment_id, s.registration_number, s.last_name, s.first_name, c.name AS class_name, "
    "g.period, sub.name AS subject_name, g.score, g.coefficient, g.appreciation FROM enrollments e "
    "JOIN " + std::string(kPupilsWithoutPhoto) + " ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
    "CROSS JOIN grades g ON g.enrollment_id=e.id AND +g.academic_year_id=e.academic_year_id "
    "JOIN subjects sub ON sub.id=g.subject_id WHERE e.academic_year_id=$1 ";
constexpr const char* kHistoryOrder = "ORDER BY s.last_name, s.first_name, g.period, subject_name, e.id, g.id";
enum Column { EnrollmentId, RegistrationNumber, LastName, FirstName, ClassName, Period, Subject, Score, Coefficient, Appreciation };

// Whole numbers travel as integers: the page writes 12 and 12.0 alike.
void writeCompactNumber(shell::JsonText& out, const RowView& row, int column) {
    if (row.type(column) != RowView::Type::Real) {
        out.column(row, column);
        return;
    }
    const double number = row.real(column);
    if (std::trunc(number) != number || std::abs(number) > 9.0e15) {
        out.real(number);
    } else {
        out.integer(static_cast<std::int64_t>(number));
    }
}

// The texts of one column, each given once, in the order first met.
class TextList {
public:
    std::size_t indexOf(std::string_view text) {
        if (const auto found = indexes_.find(text); found != indexes_.end()) return found->second;
        texts_.string(text);
        return indexes_.emplace(std::string(text), indexes_.size()).first->second;
    }
    std::string take() { return texts_.endArray().take(); }

private:
    std::unordered_map<std::string, std::size_t, shell::TextHash, std::equal_to<>> indexes_;
    shell::JsonText texts_ = [] {
        shell::JsonText list;
        list.beginArray();
        return list;
    }();
};

// The rows are read one by one, in the order shown, one per grade, and written as they come: a
// search naming a hundred pupils reads thousands of grades, which as objects would cost more
// than the query.
class HistoryAnswer {
public:
    HistoryAnswer() { pupils_.beginObject().key("pupils").beginArray(); }

    void add(const RowView& row) {
        const bool samePupil = pupilOpen_ && row.type(EnrollmentId) == RowView::Type::Integer &&
                               row.integer(EnrollmentId) == enrollmentId_;
        if (!samePupil) {
            if (pupilOpen_) pupils_.endArray().endObject();
            pupils_.beginObject();
            pupils_.key("enrollment_id").column(row, EnrollmentId);
            pupils_.key("registration_number").column(row, RegistrationNumber);
            pupils_.key("last_name").column(row, LastName);
            pupils_.key("first_name").column(row, FirstName);
            pupils_.key("class_name").column(row, ClassName);
            pupils_.key("grades").beginArray();
            pupilOpen_ = true;
            enrollmentId_ = row.integer(EnrollmentId);
        }
        pupils_.beginArray();
        pupils_.integer(static_cast<std::int64_t>(periods_.indexOf(row.text(Period))));
        pupils_.integer(static_cast<std::int64_t>(subjects_.indexOf(row.text(Subject))));
        writeCompactNumber(pupils_, row, Score);
        writeCompactNumber(pupils_, row, Coefficient);
        if (row.type(Appreciation) == RowView::Type::Text && !row.text(Appreciation).empty()) {
            pupils_.string(row.text(Appreciation));
        }
        pupils_.endArray();
    }

    std::string take() {
        if (pupilOpen_) pupils_.endArray().endObject();
        pupils_.endArray();
        pupils_.key("periods").written(periods_.take());
        pupils_.key("subjects").written(subjects_.take());
        return pupils_.endObject().take();
    }

private:
    shell::JsonText pupils_;
    bool pupilOpen_ = false;
    std::int64_t enrollmentId_ = 0;
    TextList periods_;
    TextList subjects_;
};

std::string historyOf(storage::Database& db, const std::string& sql, const Json& params) {
    HistoryAnswer answer;
    db.eachRow(sql, params, [&](const RowView& row) { answer.add(row); });
    return answer.take();
}

// The enrolments of the year whose pupil the search names, by the rule above (the matricule and
// the last name are never missing; a missing first name counts as an empty text), as a JSON list.
std::string pupilsNamedBy(storage::Database& db, const Json& yearId, const std::string& wanted) {
    shell::JsonText named;
    named.beginArray();
    bool any = false;
    db.eachRow("SELECT e.id, s.registration_number || ' ' || s.last_name || ' ' || COALESCE(s.first_name, '') AS shown "
               "FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) + " ON s.id=e.student_id WHERE e.academic_year_id=$1",
               Json::array({yearId}), [&](const RowView& pupil) {
                   if (shell::lowerCase(pupil.text(1)).find(wanted) == std::string::npos) return;
                   named.integer(pupil.integer(0));
                   any = true;
               });
    return any ? named.endArray().take() : std::string();
}

const std::string kNoPupils = R"({"pupils":[],"periods":[],"subjects":[]})";

}  // namespace

std::string gradeHistory(storage::Database& db, const Json& yearId, const std::optional<std::string>& search) {
    if (!search) return historyOf(db, kHistorySql + kHistoryOrder, Json::array({yearId}));
    const std::string wanted = shell::lowerCase(trimBlanks(*search));
    if (wanted.empty()) return kNoPupils;
    const std::string named = pupilsNamedBy(db, yearId, wanted);
    if (named.empty()) return kNoPupils;
    return historyOf(db, kHistorySql + "AND e.id IN (SELECT value FROM json_each($2)) " + kHistoryOrder,
                     Json::array({yearId, named}));
}

}  // namespace tavelune::school
