#include "school/screens/payments/tracking/finance_tracking.hpp"

#include <string>

#include "school/documents/french_texts.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "school/screens/payments/line_names.hpp"
#include "school/screens/payments/tracking/finance_figures.hpp"
#include "shell/command_env.hpp"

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

}  // namespace

FinanceRows financeRowsOfYear(storage::Database& db, const Json& yearId, bool director) {
    const Json year = Json::array({yearId});
    FinanceRows rows;
    rows.year = db.selectOne("SELECT start_date, end_date FROM academic_years WHERE id=$1", year);
    // Only what the figures read, from the lines the payments screen lists and in its order (sums
    // add up line by line in it): a line whose enrolment or pupil is missing is left out, as by
    // the joins of that list, each enrolment checked once rather than joined again on every line.
    db.readTogether([&](storage::Connection& connection) {
        LineNames names(connection, yearId, true);
        connection.eachRow("SELECT p.enrollment_id, p.fee_type_id, p.activity_id, p.payment_date, p.amount FROM payments p "
                           "WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC",
                           year, [&](const storage::RowView& row) {
                               if (!names.enrolment(row, 0)) return;
                               rows.payments.push_back({idOf(row, 0), idOf(row, 1), idOf(row, 2), textOf(row, 3), lineAmount(row, 4)});
                           });
    });
    rows.pupils = db.select(
        "SELECT e.id, e.class_id, s.last_name || ' ' || COALESCE(s.first_name,'') AS name, c.name AS class_name "
        "FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) +
            " ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
            "WHERE e.academic_year_id=$1 ORDER BY c.name, s.last_name, s.first_name, e.id",
        year);
    rows.categories = db.select(
        "SELECT pft.*, c.name AS class_name FROM payment_fee_types pft JOIN classes c ON c.id=pft.class_id "
        "WHERE pft.academic_year_id=$1 ORDER BY c.name, pft.name, pft.id",
        year);
    rows.activities = db.select("SELECT * FROM activities WHERE academic_year_id=$1 ORDER BY name, id", year);
    rows.activityMembers = db.select(
        "SELECT ae.activity_id, ae.enrollment_id, a.fee FROM activity_enrollments ae "
        "JOIN activities a ON a.id=ae.activity_id WHERE a.academic_year_id=$1",
        year);
    if (director) {
        rows.expenses = db.select("SELECT * FROM expenses WHERE academic_year_id=$1", year);
        rows.payrolls = db.select("SELECT * FROM payrolls WHERE academic_year_id=$1", year);
    }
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
