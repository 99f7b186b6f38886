/*
 * Answers the payments screen's commands: each handler reads its arguments, queries the database
 * or calls the receipt, recording or fee type functions, and shapes the result as JSON. The
 * registration at the end ties each command name to its access, its read or write mode, its
 * argument rules and its handler. Handlers index required arguments directly and count on those
 * rules, while optional ones go through text or valueOrNull. They keep nothing between calls; what
 * they share is the database in the environment.
 */
#include "school/screens/payments/payments.hpp"

#include <string>

#include "school/documents/french_texts.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "school/screens/payments/fee_types.hpp"
#include "school/screens/payments/payment_recording.hpp"
#include "school/screens/payments/receipts.hpp"
#include "shell/command_env.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// A key that is missing, null or not text gives an empty string, so an optional field left out is
// treated like a blank one.
std::string text(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// Looks for the key first, because indexing a const Json needs the key to be there.
Json valueOrNull(const Json& args, const char* key) { return args.contains(key) ? args[key] : Json(nullptr); }

// The most receipts a first view asks before the whole year: a few screens of the table.
constexpr std::int64_t kMostNewestReceipts = 1000;

// The count of newest receipts: a whole number from 1 to kMostNewestReceipts, given as a number;
// anything else is refused with the same sentence.
shell::ArgRule newestCountRule() {
    // A number goes on to the range rule, so 1000 is accepted and 1001 is not; a text such as "20"
    // gets the refusal without reaching it. The lambda holds copies of both values because it
    // outlives this function.
    const shell::ArgRule inRange = shell::rule::count("Nombre de reçus", 1, kMostNewestReceipts);
    const std::string refusal = "Nombre de reçus : saisissez un nombre entier de 1 à " + std::to_string(kMostNewestReceipts) + ".";
    return [inRange, refusal](const Json& value) { return value.is_number() ? inRange(value) : refusal; };
}

Json year(const Json& args) { return Json::array({args["yearId"]}); }

// The year's receipts, or only its `newest` ones (the first of the same list, drawn before the
// whole year arrives).
std::string listReceipts(const Json& args, CommandEnv& env) {
    // A missing or null count means the whole year. The conversion to an unsigned size relies on
    // the registered rule, which keeps the count between 1 and 1000.
    if (args.contains("newest") && !args["newest"].is_null()) {
        return newestReceiptSummaries(env.db, args["yearId"], args["newest"].get<std::size_t>());
    }
    return receiptSummaries(env.db, args["yearId"]);
}

// One receipt's summary, as the year's list shows it (none when the key is unknown).
std::string oneReceipt(const Json& args, CommandEnv& env) {
    // An empty key is answered here with an empty list, already as JSON text, because this handler
    // returns text and not a Json value.
    const std::string key = text(args, "receiptKey");
    return key.empty() ? "[]" : receiptSummaries(env.db, args["yearId"], key);
}

Json listReceiptLines(const Json& args, CommandEnv& env) {
    return receiptLines(env.db, args["yearId"], text(args, "receiptKey"));
}

Json listClasses(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name", year(args));
}

// The id is that of the enrolment, which other commands take as enrollmentId. COALESCE is needed
// because joining a null first name would make the whole name null, and the final e.id keeps
// namesakes in a fixed order.
Json listPupils(const Json& args, CommandEnv& env) {
    return env.db.select(
        "SELECT e.id, e.class_id, s.last_name || ' ' || COALESCE(s.first_name,'') AS name, c.name AS class_name "
        "FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) +
            " ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
            "WHERE e.academic_year_id=$1 ORDER BY c.name, s.last_name, s.first_name, e.id",
        year(args));
}

Json listFeeTypes(const Json& args, CommandEnv& env) {
    return env.db.select(
        "SELECT pft.*, c.name AS class_name FROM payment_fee_types pft JOIN classes c ON c.id=pft.class_id "
        "WHERE pft.academic_year_id=$1 ORDER BY c.name, pft.name, pft.id",
        year(args));
}

// An unknown year gives an empty list, and so does a year without dates: a null date becomes empty
// text, for which monthRange returns nothing.
Json listMonths(const Json& args, CommandEnv& env) {
    const Json row = env.db.selectOne("SELECT start_date, end_date FROM academic_years WHERE id=$1", year(args));
    Json months = Json::array();
    if (row.is_null()) return months;
    const auto dateOf = [&](const char* key) { return row[key].is_string() ? row[key].get<std::string>() : std::string(); };
    for (const std::string& month : monthRange(dateOf("start_date"), dateOf("end_date"))) {
        months.push_back({{"month", month}, {"label", monthLabel(month)}});
    }
    return months;
}

Json listChoices(const Json& args, CommandEnv& env) {
    // paymentChoices takes a query function instead of the database, so the call is wrapped here.
    // Without an enrolment it receives null and offers no activity.
    const SelectRows select = [&](const std::string& sql, const Json& params) { return env.db.select(sql, params); };
    Json choices = Json::array();
    for (const PaymentChoice& choice :
         paymentChoices(select, args["yearId"], args["classId"], valueOrNull(args, "enrollmentId"))) {
        choices.push_back(choiceToJson(choice));
    }
    return choices;
}

// Each key is the choice's own key, a colon and the month, such as "fee-12:2025-10". Activities
// and payments without a month are left out, and DISTINCT gives one key when a fee was paid
// several times for the same month.
Json listPaidMonths(const Json& args, CommandEnv& env) {
    Json keys = Json::array();
    for (const Json& row :
         env.db.select("SELECT DISTINCT 'fee-' || fee_type_id || ':' || period_month AS paid FROM payments "
                       "WHERE academic_year_id=$1 AND enrollment_id=$2 AND fee_type_id IS NOT NULL "
                       "AND COALESCE(period_month,'')<>'' ORDER BY paid",
                       Json::array({args["yearId"], args["enrollmentId"]}))) {
        keys.push_back(row["paid"]);
    }
    return keys;
}

Json record(const Json& args, CommandEnv& env) {
    // The braces fill PaymentRequest by position, so this order must follow its fields. Missing
    // ids travel as null, which lets recordPayment answer with its own sentence, such as the one
    // asking for a class.
    const RecordedPayment recorded = recordPayment(
        env.db, {valueOrNull(args, "yearId"), valueOrNull(args, "classId"), valueOrNull(args, "enrollmentId"),
                 text(args, "paymentDate"), text(args, "method"), text(args, "mobileOperator"),
                 text(args, "reference"), text(args, "notes"), args["lines"]});
    return {{"batchId", recorded.batchId}, {"receiptNumber", recorded.receiptNumber}, {"lineCount", recorded.lineCount}};
}

Json createFeeTypeCommand(const Json& args, CommandEnv& env) {
    // Filled by position too: year, class, name, amount, frequency.
    const std::int64_t id = createFeeType(env.db, {valueOrNull(args, "yearId"), valueOrNull(args, "classId"),
                                                   text(args, "name"), valueOrNull(args, "amount"),
                                                   text(args, "frequency")});
    return {{"id", id}};
}

}  // namespace

void registerPaymentsCommands(shell::CommandTable& table) {
    const std::vector<shell::ArgSpec> byYear = {arg::integer("yearId")};
    // The two receipt list commands leave the two slots before the last one null and put their
    // handler last, because they return finished JSON text; the other handlers return a Json
    // value. "newest" accepts any type here so that its own rule words every refusal.
    table.add({"payments.receipts", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"),
                arg::optional(arg::any("newest")).with(newestCountRule())},
               nullptr, nullptr, listReceipts});
    table.add({"payments.receipt", Access::SignedIn, Runs::Read, {arg::integer("yearId"), arg::text("receiptKey")},
               nullptr, nullptr, oneReceipt});
    table.add({"payments.receiptLines", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::text("receiptKey")}, listReceiptLines});
    table.add({"payments.classes", Access::SignedIn, Runs::Read, byYear, listClasses});
    table.add({"payments.pupils", Access::SignedIn, Runs::Read, byYear, listPupils});
    table.add({"payments.feeTypes", Access::SignedIn, Runs::Read, byYear, listFeeTypes});
    table.add({"payments.months", Access::SignedIn, Runs::Read, byYear, listMonths});
    table.add({"payments.choices", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::integer("classId"), arg::optional(arg::integer("enrollmentId"))},
               listChoices});
    table.add({"payments.paidMonths", Access::SignedIn, Runs::Read,
               {arg::integer("yearId"), arg::integer("enrollmentId")}, listPaidMonths});
    // The ids are optional so that a form with nothing chosen still reaches the ordered checks of
    // recordPayment. The lines are required, since record indexes them directly.
    table.add({"payments.record", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId")),
                arg::optional(arg::integer("enrollmentId")), arg::text("paymentDate"), arg::text("method"),
                arg::optional(arg::text("mobileOperator")), arg::optional(arg::name("reference", "Référence")),
                arg::optional(arg::text("notes")), arg::array("lines")},
               record});
    table.add({"payments.createFeeType", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("classId")), arg::name("name", "Libellé du frais"),
                arg::optional(arg::number("amount")), arg::text("frequency")},
               createFeeTypeCommand});
}

}  // namespace tavelune::school
