/*
 * Answers three read-only queries about one school year: its counts and money totals, its latest
 * payments and its coming events. Each handler runs a single SELECT and returns the rows as JSON,
 * and the registration at the end binds it to a name, a sign-in requirement and an integer yearId.
 * Only the figures depend on who is asking.
 */
#include "school/screens/dashboard/dashboard.hpp"

#include "school/shared/formatting.hpp"
#include "shell/command_env.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

Json figures(const Json& args, CommandEnv& env) {
    const bool director = env.session.require().isDirector();
    // Six scalar subqueries give exactly one row even for a year without data. SUM over no rows is
    // NULL, which COALESCE turns into 0. Active teachers are counted without a year condition.
    Json row = env.db.selectOne(
        "SELECT (SELECT COUNT(*) FROM enrollments WHERE academic_year_id = $1) AS students,"
        "(SELECT COUNT(*) FROM teachers WHERE active = 1) AS teachers,"
        "(SELECT COUNT(*) FROM classes WHERE academic_year_id = $1) AS classes,"
        "(SELECT COALESCE(SUM(amount), 0) FROM payments WHERE academic_year_id = $1) AS income,"
        "(SELECT COALESCE(SUM(amount), 0) FROM expenses WHERE academic_year_id = $1) AS expenses,"
        "(SELECT COALESCE(SUM(net_salary), 0) FROM payrolls WHERE academic_year_id = $1) AS payroll",
        Json::array({args["yearId"]}));
    if (director) {
        // For example 250000 − 60000 − 150000 = 40000. The result may be negative.
        row["balance"] = numberOrZero(row["income"]) - numberOrZero(row["expenses"]) - numberOrZero(row["payroll"]);
    } else {
        // The director's financial figures never leave C++ for a secretary.
        row.erase("expenses");
        row.erase("payroll");
    }
    // Wrapped in an array so that the answer is a list of rows, like those of the other two
    // commands.
    return Json::array({row});
}

// The label leaves the fee type's name out: the legacy category's name, else the activity's.
Json latestPayments(const Json& args, CommandEnv& env) {
    // The left joins keep lines that have neither category nor activity. Lines of the same day are
    // ordered by falling id.
    return env.db.select(
        "SELECT p.id, p.payment_date, p.amount, p.method, s.last_name || ' ' || COALESCE(s.first_name, '') AS student,"
        " COALESCE(pc.name, a.name, 'Paiement') AS category FROM payments p"
        " JOIN enrollments e ON e.id = p.enrollment_id JOIN students s ON s.id = e.student_id"
        " LEFT JOIN payment_categories pc ON pc.id = p.category_id LEFT JOIN activities a ON a.id = p.activity_id"
        " WHERE p.academic_year_id = $1 ORDER BY p.payment_date DESC, p.id DESC LIMIT 6",
        Json::array({args["yearId"]}));
}

// Today is the database's local calendar date at the time of the query.
Json nextEvents(const Json& args, CommandEnv& env) {
    // Dates are compared as text, which follows the calendar for YYYY-MM-DD.
    return env.db.select(
        "SELECT * FROM school_events WHERE academic_year_id = $1 AND event_date>=date('now','localtime')"
        " ORDER BY event_date, id LIMIT 6",
        Json::array({args["yearId"]}));
}

}  // namespace

void registerDashboardCommands(shell::CommandTable& table) {
    table.add({"dashboard.figures", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, figures});
    table.add({"dashboard.latestPayments", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, latestPayments});
    table.add({"dashboard.nextEvents", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, nextEvents});
}

}  // namespace tavelune::school
