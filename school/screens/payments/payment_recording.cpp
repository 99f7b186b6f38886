/*
 * Turns a payment request into rows of the payments table, one per chosen fee, month or activity,
 * all sharing a batch id and a receipt number. Within one transaction, recording reads again what
 * the pupil can be charged for, matches the requested lines to it by key and checks them. It then
 * draws the identifiers, writes the rows in a single statement and counts them back. A refusal is
 * thrown as an AppError and undoes the transaction. The helpers around this build the list of
 * choices, the year's months and the SQL condition that finds a receipt again.
 */
#include "school/screens/payments/payment_recording.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>

#include "school/shared/iso_date.hpp"
#include "school/documents/french_texts.hpp"
#include "school/shared/formatting.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/arg_rules.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

// The values that recordPayment lays out for each row follow this order, and buildPaymentInsert
// pairs them by position alone. Moving a name here without moving its value there would store the
// value in the wrong column.
constexpr const char* kColumns[] = {"academic_year_id", "enrollment_id", "class_id", "fee_type_id", "activity_id",
                                    "batch_id", "receipt_number", "payment_date", "period_month", "amount",
                                    "method", "mobile_operator", "reference", "notes"};
constexpr std::size_t kColumnCount = std::size(kColumns);

constexpr const char* kMobileMoney = "Mobile Money";
const std::set<std::string> kMethods = {"Espèces", kMobileMoney, "Virement", "Chèque"};
const std::set<std::string> kOperators = {"MVola", "Airtel Money", "Orange Money"};

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

// Nothing is checked here: the text must have passed isDigits and be short enough for an int.
// leadingMonth passes at most four digits.
int toInt(std::string_view digits) {
    int value = 0;
    for (char ch : digits) value = value * 10 + (ch - '0');
    return value;
}

// The leading year and month of a text that begins with YYYY-MM.
bool leadingMonth(std::string_view text, int& year, int& month) {
    // The length is tested first, so the reads after it stay inside the text. What follows the
    // month is ignored: "2025-10-06" gives 2025 and 10.
    if (text.size() < 7 || text[4] != '-' || !isDigits(text.substr(0, 4)) || !isDigits(text.substr(5, 2))) return false;
    year = toInt(text.substr(0, 4));
    month = toInt(text.substr(5, 2));
    return true;
}

std::string text(const Json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The amount of a line as the page reads its field: a typed text or a number; anything else is 0.
double lineAmount(const Json& line) {
    const auto found = line.find("amount");
    if (found == line.end()) return 0;
    if (found->is_number()) return found->get<double>();
    if (found->is_string()) return numberFromText(found->get_ref<const std::string&>());
    return 0;
}

// A whole amount binds as an integer; the column stores it as a real either way.
Json amountValue(double amount) {
    // Below this bound the cast fits an int64 and whole doubles are exact. The cast would cut off
    // a fraction, but checkLines has refused those before recordPayment gets here.
    if (std::fabs(amount) < 9.0e15) return static_cast<std::int64_t>(amount);
    return amount;
}

std::int64_t countOf(storage::Connection& c, const std::string& sql, const Json& params) {
    // The query must name its result "total" and give a row even when nothing matches, as COUNT(*)
    // without GROUP BY does; front() relies on it.
    return c.select(sql, params).front()["total"].get<std::int64_t>();
}

// A cart line matched with what the form offers now.
struct ResolvedLine {
    PaymentChoice choice;
    std::string periodMonth;
    std::string selectionKey;
    double amount = 0;
};

// Only the amount and the month come from the request; the label, kind, id and frequency are those
// of the choice found by key. Lines without a matching choice are dropped, and if none is left
// checkLines refuses the empty list.
std::vector<ResolvedLine> resolveLines(const Json& lines, const std::vector<PaymentChoice>& choices) {
    std::vector<ResolvedLine> resolved;
    for (const Json& line : lines) {
        if (!line.is_object()) throw AppError("Une ligne de paiement est incomplète.");
        const std::string key = text(line, "key");
        const auto choice =
            std::find_if(choices.begin(), choices.end(), [&](const PaymentChoice& c) { return c.key == key; });
        if (choice == choices.end()) continue;  // no longer offered for this class and pupil
        // Only a monthly fee names a month; every other line is written without one.
        const std::string month = choice->frequency == "mensuel" ? text(line, "periodMonth") : std::string();
        // The month is part of the selection key, so "fee-12:2026-02" and "fee-12:2026-03" can
        // stand on one receipt. A fee that is not monthly gives "fee-7:" each time, so it can
        // appear only once.
        resolved.push_back({*choice, month, key + ":" + month, lineAmount(line)});
    }
    return resolved;
}

// Each rule has its own pass over the lines, so the order of the rules, not of the lines, decides
// the message. With 10.5 on the first line and 0 on the second, the refusal is about the zero.
void checkLines(const std::vector<ResolvedLine>& lines, const std::vector<std::string>& yearMonths) {
    if (lines.empty()) throw AppError("Cliquez sur au moins une carte de frais ou sur un mois à encaisser.");
    std::set<std::string> keys;
    for (const ResolvedLine& line : lines) {
        if (!keys.insert(line.selectionKey).second) {
            throw AppError("Une même période ne peut pas être ajoutée deux fois au reçu.");
        }
    }
    for (const ResolvedLine& line : lines) {
        // NaN and the infinities are refused here, so the passes below compare finite numbers
        // only.
        if (!std::isfinite(line.amount) || line.amount <= 0) {
            throw AppError("Chaque montant sélectionné doit être supérieur à zéro.");
        }
    }
    for (const ResolvedLine& line : lines) {
        if (std::floor(line.amount) != line.amount) {
            throw AppError("Chaque montant doit être un nombre entier d’ariary.");
        }
        // Beyond this the number words, the receipts and the totals no longer print exactly.
        if (line.amount > static_cast<double>(shell::rule::kMaxAriary)) {
            throw AppError("Chaque montant doit être au plus de 999 999 999 999 Ar.");
        }
    }
    for (const ResolvedLine& line : lines) {
        // A monthly line without a month fails here as well, since an empty text is not among the
        // year's months. If the year's dates cannot be read the list is empty and every monthly
        // line is refused.
        if (line.choice.frequency == "mensuel" &&
            std::find(yearMonths.begin(), yearMonths.end(), line.periodMonth) == yearMonths.end()) {
            throw AppError("Choisissez le mois concerné pour chaque frais mensuel.");
        }
    }
}

void checkMethod(const PaymentRequest& request) {
    if (!kMethods.contains(request.method)) throw AppError("Choisissez un mode de paiement valide.");
    // The operator matters only for mobile money; for the other methods recordPayment stores an
    // empty text whatever was sent.
    if (request.method == kMobileMoney && !kOperators.contains(request.mobileOperator)) {
        throw AppError("Choisissez MVola, Airtel Money ou Orange Money.");
    }
}

// A month of a monthly fee is paid once per pupil, whatever receipt paid it.
void checkMonthsNotPaid(storage::Connection& c, const Json& enrollmentId, const std::vector<ResolvedLine>& lines) {
    for (const ResolvedLine& line : lines) {
        // Fees that are not monthly, and activities, may be paid again on another receipt, for
        // example in instalments.
        if (line.choice.kind != "fee" || line.choice.frequency != "mensuel") continue;
        // This sees stored payments only; the same month twice in one request has already been
        // refused by checkLines.
        const std::int64_t paid =
            countOf(c, "SELECT COUNT(*) AS total FROM payments WHERE enrollment_id=$1 AND fee_type_id=$2 AND period_month=$3",
                    Json::array({enrollmentId, line.choice.id, line.periodMonth}));
        if (paid > 0) {
            throw AppError(line.choice.label + " de " + monthLabel(line.periodMonth) +
                           " est déjà enregistré pour cet élève.");
        }
    }
}

// The enrolment chosen, in the year and the class chosen.
void checkEnrolment(storage::Connection& c, const PaymentRequest& request) {
    if (request.classId.is_null()) throw AppError("Sélectionnez une classe.");
    const Json rows = c.select("SELECT class_id FROM enrollments WHERE id=$1 AND academic_year_id=$2",
                               Json::array({request.enrollmentId, request.yearId}));
    // The class is compared as a JSON value, so an id sent as text does not equal the same id
    // stored as an integer.
    if (request.enrollmentId.is_null() || rows.empty() || rows.front()["class_id"] != request.classId) {
        throw AppError("Sélectionnez un élève de cette classe.");
    }
}

std::vector<std::string> yearMonths(storage::Connection& c, const Json& yearId) {
    const Json rows = c.select("SELECT start_date, end_date FROM academic_years WHERE id=$1", Json::array({yearId}));
    if (rows.empty()) return {};
    return monthRange(text(rows.front(), "start_date"), text(rows.front(), "end_date"));
}

std::string hexDigits(const unsigned char* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // The high half of the byte comes first: 0x2f gives "2f".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

// The part in parentheses narrows the rows by batch or by id, and the comparison after it decides.
// For "LEGACY-42" the id read is 42. For "PAY-1234-a" the cast reads 4, and row 4 is then dropped
// unless its own key is equal. One bound value serves all the places where the parameter appears.
std::string receiptKeyIsSql(int parameter) {
    const std::string key = "$" + std::to_string(parameter);
    // A legacy key is "LEGACY-" and the row's id: from its eighth character on, the id.
    return "(p.batch_id=" + key + " OR p.id=CAST(substr(" + key + ",8) AS INTEGER)) AND " + kReceiptKeySql + "=" + key;
}

// Both end months are included: 2025-09-15 to 2026-06-30 gives ten months, "2025-09" to "2026-06".
// The result is empty when either date cannot be read or the end comes before the start.
std::vector<std::string> monthRange(std::string_view from, std::string_view to) {
    int year = 0;
    int month = 0;
    int lastYear = 0;
    int lastMonth = 0;
    if (!leadingMonth(from, year, month) || !leadingMonth(to, lastYear, lastMonth)) return {};
    std::vector<std::string> months;
    char buffer[16];
    while (year < lastYear || (year == lastYear && month <= lastMonth)) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d", year, month);
        months.emplace_back(buffer);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return months;
}

// Writes all rows with one INSERT whose parameters are numbered straight through: with 14 columns
// the second row starts at $15 and the third at $29. The values are pushed in that same order,
// which ties each to its number.
PaymentInsert buildPaymentInsert(const Json& rows) {
    if (!rows.is_array() || rows.empty()) throw AppError("Aucune ligne de paiement à enregistrer.");
    for (const Json& row : rows) {
        // A short row would make the reads by index below go past its end, and a long one would
        // lose values unnoticed.
        if (!row.is_array() || row.size() != kColumnCount) throw AppError("Une ligne de paiement est incomplète.");
    }
    PaymentInsert insert{"INSERT INTO payments (", Json::array()};
    for (std::size_t i = 0; i < kColumnCount; ++i) insert.sql += (i ? "," : "") + std::string(kColumns[i]);
    insert.sql += ") VALUES ";
    std::size_t number = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        insert.sql += r ? ",(" : "(";
        for (std::size_t i = 0; i < kColumnCount; ++i) {
            insert.sql += (i ? ",$" : "$") + std::to_string(++number);
            insert.params.push_back(rows[r][i]);
        }
        insert.sql += ")";
    }
    return insert;
}

// Writes the fraction in base 16, digit by digit: 0.1015625 times 16 is 1.625, giving "1", and
// 0.625 times 16 is 10, giving "a", after which nothing is left. A fraction of 0, or one outside 0
// to 1, gives no digits, and the id then ends with the dash.
std::string fallbackBatchId(std::int64_t clockMs, double fraction) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string digits;
    // A double holds at most 13 hexadecimal digits after the point.
    while (fraction > 0 && fraction < 1 && digits.size() < 14) {
        fraction *= 16;
        const int digit = static_cast<int>(fraction);
        digits += kHex[digit];
        fraction -= digit;
    }
    return "PAY-" + std::to_string(clockMs) + "-" + digits;
}

// Gives a random version 4 UUID, or the clock-based form when OpenSSL cannot supply random bytes,
// which it reports by a result other than 1.
std::string newBatchId(std::int64_t clockMs) {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        return fallbackBatchId(clockMs, std::uniform_real_distribution<double>(0.0, 1.0)(device));
    }
    // The mask keeps the low four bits and the high four become 4: 0xff turns into 0x4f. The next
    // line likewise fixes the top two bits, turning 0xff into 0xbf.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    const std::string hex = hexDigits(bytes.data(), bytes.size());
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// For "2026-03-05" and a clock of 1700000123456 the number is "REC-20260305-123456". Those six
// digits start again every 1,000 seconds, so rows are counted back by batch id and not by this
// number.
std::string receiptNumber(std::string_view paymentDate, std::int64_t clockMs) {
    std::string day;
    for (char ch : paymentDate) {
        if (ch != '-') day += ch;
    }
    const std::string clock = std::to_string(clockMs);
    return "REC-" + day + "-" + (clock.size() > 6 ? clock.substr(clock.size() - 6) : clock);
}

std::int64_t systemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<PaymentChoice> paymentChoices(const SelectRows& select, const Json& yearId, const Json& classId,
                                          const Json& enrollmentId) {
    std::vector<PaymentChoice> choices;
    for (const Json& fee : select("SELECT id, name, amount, frequency FROM payment_fee_types "
                                    "WHERE academic_year_id=$1 AND class_id=$2 ORDER BY name, id",
                                    Json::array({yearId, classId}))) {
        const std::int64_t id = fee["id"].get<std::int64_t>();
        // The prefix keeps a fee and an activity with the same id apart, as "fee-3" and
        // "activity-3". resolveLines matches the request's keys against these texts.
        choices.push_back({"fee-" + std::to_string(id), "fee", id, text(fee, "name"), numberOrZero(fee["amount"]),
                           text(fee, "frequency")});
    }
    // Activities depend on the pupil, so before one is chosen only the fees of the class are
    // offered.
    if (enrollmentId.is_null()) return choices;
    for (const Json& activity : select("SELECT a.id, a.name, a.fee FROM activities a "
                                         "JOIN activity_enrollments ae ON ae.activity_id=a.id "
                                         "WHERE a.academic_year_id=$1 AND ae.enrollment_id=$2 ORDER BY a.name, a.id",
                                         Json::array({yearId, enrollmentId}))) {
        const std::int64_t id = activity["id"].get<std::int64_t>();
        // An activity has no frequency of its own here; "unique" makes resolveLines drop any month
        // sent with it.
        choices.push_back({"activity-" + std::to_string(id), "activity", id, text(activity, "name"),
                           numberOrZero(activity["fee"]), "unique"});
    }
    return choices;
}

Json choiceToJson(const PaymentChoice& choice) {
    return {{"key", choice.key},     {"kind", choice.kind},     {"id", choice.id},
            {"label", choice.label}, {"amount", choice.amount}, {"frequency", choice.frequency}};
}

RecordedPayment recordPayment(storage::Database& db, const PaymentRequest& request,
                              const std::function<std::int64_t()>& clockMs) {
    // The form's own field checks come first.
    if (!isIsoDate(request.paymentDate)) throw AppError("Saisissez une date de paiement valide.");
    if (!request.lines.is_array()) throw AppError("Une ligne de paiement est incomplète.");

    // The checks and the insert share this transaction. The order matters: the months already paid
    // are looked up only for lines that checkLines has accepted.
    return db.transaction([&](storage::Connection& c) {
        storage::assertYearOpen(db, request.yearId);
        checkEnrolment(c, request);
        const SelectRows select = [&](const std::string& sql, const Json& params) { return c.select(sql, params); };
        const auto lines =
            resolveLines(request.lines, paymentChoices(select, request.yearId, request.classId, request.enrollmentId));
        checkLines(lines, yearMonths(c, request.yearId));
        checkMethod(request);
        checkMonthsNotPaid(c, request.enrollmentId, lines);

        // The clock is read once, so the receipt number and a clock-based batch id come from the
        // same instant.
        const std::int64_t clock = clockMs();
        // The count is that of the lines kept after matching, not of those requested; both checks
        // after the insert compare against it.
        RecordedPayment recorded{newBatchId(clock), receiptNumber(request.paymentDate, clock),
                                 static_cast<std::int64_t>(lines.size())};
        const std::string mobileOperator = request.method == kMobileMoney ? request.mobileOperator : std::string();
        const std::string reference = trimBlanks(request.reference);
        const std::string notes = trimBlanks(request.notes);
        Json rows = Json::array();
        for (const ResolvedLine& line : lines) {
            const bool fee = line.choice.kind == "fee";
            // The values must stay in the order of kColumns. Either the fee type or the activity
            // column receives the id, and the other is null.
            rows.push_back(Json::array({request.yearId, request.enrollmentId, request.classId,
                                        fee ? Json(line.choice.id) : Json(nullptr),
                                        fee ? Json(nullptr) : Json(line.choice.id), recorded.batchId,
                                        recorded.receiptNumber, request.paymentDate, line.periodMonth,
                                        amountValue(line.amount), request.method, mobileOperator, reference, notes}));
        }
        const PaymentInsert insert = buildPaymentInsert(rows);
        // A failed check throws, and the transaction takes back every row already written.
        if (c.execute(insert.sql, insert.params).rowsAffected != recorded.lineCount) {
            throw AppError("Le paiement n’a pas été entièrement enregistré.");
        }
        // Counts what the table holds under the new batch id: three lines must give exactly three
        // rows, so a row already stored under that id would also fail the check.
        if (countOf(c, "SELECT COUNT(*) AS total FROM payments WHERE batch_id=$1", Json::array({recorded.batchId})) !=
            recorded.lineCount) {
            throw AppError("La vérification du reçu enregistré a échoué.");
        }
        return recorded;
    });
}

}  // namespace tavelune::school
