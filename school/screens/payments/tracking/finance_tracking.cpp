#include "school/screens/payments/tracking/finance_tracking.hpp"

#include <string>

#include "school/documents/french_texts.hpp"
#include "school/pupils_without_photo.hpp"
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

}  // namespace

FinanceRows financeRowsOfYear(storage::Database& db, const Json& yearId, bool director) {
    const Json year = Json::array({yearId});
    FinanceRows rows;
    rows.year = db.selectOne("SELECT start_date, end_date FROM academic_years WHERE id=$1", year);
    // Only what the figures read, from the lines the payments screen lists and in its order (sums
    // add up line by line in it).
    rows.payments = db.select(
        std::string("SELECT p.enrollment_id, p.fee_type_id, p.activity_id, p.payment_date, p.amount FROM payments p "
                    "JOIN enrollments e ON e.id=p.enrollment_id JOIN ") +
            kPupilsWithoutPhoto + " ON s.id=e.student_id WHERE p.academic_year_id=$1 ORDER BY p.payment_date DESC, p.id DESC",
        year);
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

Json summary(const Json& args, CommandEnv& env) {
    const bool director = env.session.require().isDirector();
    const FinanceRows rows = financeRowsOfYear(env.db, args["yearId"], director);
    return Json::array({financeFigures(rows, {text(args, "from"), text(args, "to")}, director, todayIsoDate())});
}

}  // namespace

void registerFinanceTrackingCommands(shell::CommandTable& table) {
    table.add({"financeTracking.summary", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::optional(arg::text("from")), arg::optional(arg::text("to"))}, summary});
}

}  // namespace tavelune::school
