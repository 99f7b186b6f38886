#include "school/screens/payments/tracking/finance_tracking.hpp"

#include <future>
#include <string>
#include <unordered_set>

#include "school/documents/french_texts.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "school/screens/payments/line_names.hpp"  // lineAmount
#include "school/screens/payments/tracking/finance_figures.hpp"
#include "shell/command_env.hpp"
#include "shell/json_text.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

std::string text(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// A text as the figures read one from a row object, where a blob reads as its bytes.
std::string textOf(const storage::RowView& row, int column) {
    const auto type = row.type(column);
    return type == storage::RowView::Type::Text || type == storage::RowView::Type::Blob ? std::string(row.text(column)) : std::string();
}

// An id as the figures read one from a row object: a whole number, or a real cut to one.
std::optional<std::int64_t> idOf(const storage::RowView& row, int column) {
    switch (row.type(column)) {
        case storage::RowView::Type::Integer: return row.integer(column);
        case storage::RowView::Type::Real: return static_cast<std::int64_t>(row.real(column));
        default: return std::nullopt;
    }
}

// A row's column written as JSON text, as the database answers it.
std::string jsonOf(const storage::RowView& row, int column) {
    shell::JsonText text;
    text.column(row, column);
    return text.take();
}

// The enrolments whose payment lines count: those whose pupil exists (a line pointing to a missing
// enrolment or pupil is left out of the payments list by its joins). Those of the year come with
// the year's pupils, those of other years that the year's lines point to are read at the first
// such line.
class CountedEnrolments {
public:
    CountedEnrolments(storage::Connection& connection, const Json& year) : connection_(connection), year_(year) {}

    void add(std::int64_t id) { ids_.insert(id); }
    // The line's enrolment when its lines count.
    std::optional<std::int64_t> counted(const storage::RowView& row, int column) {
        if (row.type(column) != storage::RowView::Type::Integer) return std::nullopt;
        const std::int64_t id = row.integer(column);
        if (ids_.contains(id)) return id;
        if (otherYearsRead_) return std::nullopt;
        otherYearsRead_ = true;
        connection_.eachRow("SELECT e.id FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) +
                                " ON s.id=e.student_id WHERE e.academic_year_id IS NOT $1 AND e.id IN "
                                "(SELECT p.enrollment_id FROM payments p WHERE p.academic_year_id=$1)",
                            year_, [&](const storage::RowView& row) { ids_.insert(row.integer(0)); });
        if (ids_.contains(id)) return id;
        return std::nullopt;
    }

private:
    storage::Connection& connection_;
    const Json& year_;
    std::unordered_set<std::int64_t> ids_;
    bool otherYearsRead_ = false;
};

}  // namespace

FinanceRows financeRowsOfYear(storage::Database& db, const Json& yearId, bool director) {
    const Json year = Json::array({yearId});
    FinanceRows rows;
    // Every row of the figures is read in one read transaction, so that the lines, the pupils and
    // the fee types are of one state of the school.
    db.readTogether([&](storage::Connection& connection) {
        rows.year = connection.select("SELECT start_date, end_date FROM academic_years WHERE id=$1", year);
        rows.year = rows.year.empty() ? Json() : Json(rows.year.front());
        // The year's enrolments whose pupil exists: those of a class are the pupils of the
        // figures, and the lines of every one of them count.
        CountedEnrolments enrolments(connection, year);
        enum Pupil { EnrolmentId, ClassId, Name, ClassName, ClassFound };
        connection.eachRow(
            "SELECT e.id, e.class_id, s.last_name || ' ' || COALESCE(s.first_name,'') AS name, c.name AS class_name, "
            "c.id IS NOT NULL AS class_found FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) +
                " ON s.id=e.student_id LEFT JOIN classes c ON c.id=e.class_id "
                "WHERE e.academic_year_id=$1 ORDER BY c.name, s.last_name, s.first_name, e.id",
            year, [&](const storage::RowView& row) {
                enrolments.add(row.integer(EnrolmentId));
                if (row.integer(ClassFound) == 0) return;
                rows.pupils.push_back({idOf(row, EnrolmentId), idOf(row, ClassId), textOf(row, Name), jsonOf(row, EnrolmentId),
                                       jsonOf(row, ClassId), jsonOf(row, Name), jsonOf(row, ClassName)});
            });
        // The pupils' sort keys are made meanwhile, while the other rows are read.
        auto nameKeys = std::async(std::launch::async, [&] { return pupilNameKeys(rows.pupils); });
        rows.categories = connection.select(
            "SELECT pft.*, c.name AS class_name FROM payment_fee_types pft JOIN classes c ON c.id=pft.class_id "
            "WHERE pft.academic_year_id=$1 ORDER BY c.name, pft.name, pft.id",
            year);
        rows.activities = connection.select("SELECT * FROM activities WHERE academic_year_id=$1 ORDER BY name, id", year);
        rows.activityMembers = connection.select(
            "SELECT ae.activity_id, ae.enrollment_id, a.fee FROM activity_enrollments ae "
            "JOIN activities a ON a.id=ae.activity_id WHERE a.academic_year_id=$1",
            year);
        if (director) {
            rows.expenses = connection.select("SELECT expense_date, amount FROM expenses WHERE academic_year_id=$1", year);
            rows.payrolls = connection.select("SELECT paid_at, net_salary FROM payrolls WHERE academic_year_id=$1", year);
        }
        // Only what the figures read, from the lines the payments screen lists and in its order: a
        // line whose enrolment or pupil is missing is left out, as by the joins of that list, each
        // enrolment checked once rather than joined again on every line.
        connection.eachRow("SELECT p.enrollment_id, p.fee_type_id, p.activity_id, p.payment_date, p.amount FROM payments p "
                           "WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC",
                           year, [&](const storage::RowView& row) {
                               const auto enrolment = enrolments.counted(row, 0);
                               if (!enrolment) return;
                               rows.payments.push_back({enrolment, idOf(row, 1), idOf(row, 2), textOf(row, 3), lineAmount(row, 4)});
                           });
        rows.pupilNameKeys = nameKeys.get();
    });
    return rows;
}

namespace {

std::string summary(const Json& args, CommandEnv& env) {
    const bool director = env.session.require().isDirector();
    const FinanceRows rows = financeRowsOfYear(env.db, args["yearId"], director);
    return "[" + financeFiguresText(rows, {text(args, "from"), text(args, "to")}, director, todayIsoDate()) + "]";
}

}  // namespace

void registerFinanceTrackingCommands(shell::CommandTable& table) {
    table.add({"financeTracking.summary", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::optional(arg::text("from")), arg::optional(arg::text("to"))}, nullptr, nullptr,
               summary});
}

}  // namespace tavelune::school
