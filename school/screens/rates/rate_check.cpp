/*
 * Compares the stored payroll rates with official pages and merges in what they provide. The pages
 * are fetched in parallel and each outcome is settled into a value or a warning, so one failing
 * source does not stop the others. If at least one was reached, a transaction rereads the row,
 * applies the values found and notes the check; if none was, the call fails and nothing is
 * written.
 */
#include "school/screens/rates/rate_check.hpp"

#include <ctime>
#include <exception>
#include <future>
#include <optional>

#include "school/shared/payroll_rates.hpp"
#include "school/screens/rates/rate_pages.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using storage::Json;

constexpr const char* kNoSource =
    "Aucune source officielle n’est joignable. Vérifiez la connexion Internet, puis réessayez.";
constexpr const char* kSourceNote = "Vérification ponctuelle des sources officielles CNaPS, OSTIE et DGI - ";

// Rethrows the stored exception to get at its text. The result is never empty: a blank what() or a
// foreign exception type gives the general message.
std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return *e.what() ? e.what() : "Erreur inconnue";
    } catch (...) {
        return "Erreur inconnue";
    }
}

// The outcome of one source: its value, or the warning that names it.
template <class Value>
struct Settled {
    std::optional<Value> value;
    std::string warning;
};

// get() waits for the task and rethrows here whatever it threw on its own thread. It may be called
// only once per future.
template <class Value>
Settled<Value> settle(std::future<Value>& pending, const std::string& sourceName) {
    try {
        return {pending.get(), {}};
    } catch (...) {
        return {std::nullopt, sourceName + " : " + messageOf(std::current_exception())};
    }
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

}  // namespace

// Any status outside 200 to 299 becomes an exception, so a 404 body never reaches a parser.
std::string fetchOfficialPage(HttpClient& http, const std::string& url) {
    const HttpResponse response = http.get(url, {{"Accept", "text/html"}});
    if (response.status < 200 || response.status > 299) throw AppError("Réponse HTTP " + std::to_string(response.status));
    return response.body;
}

RateCheckResult checkOfficialRates(storage::Database& db, HttpClient& http, const std::string& today) {
    // An unreadable stored row fails before any request goes out.
    getPayrollRates(db);

    // The positions in the array are fixed: each index must match the parser used below.
    const auto& cnapsSource = officialRateSources[0];
    const auto& ostieSource = officialRateSources[1];
    const auto& dgiSource = officialRateSources[2];
    // The three tasks use the same client at once, so its get must allow concurrent calls.
    auto cnapsPending = std::async(std::launch::async, [&] { return parseCnapsPage(fetchOfficialPage(http, cnapsSource.url)); });
    auto ostiePending = std::async(std::launch::async, [&] { return parseOstiePage(fetchOfficialPage(http, ostieSource.url)); });
    auto dgiPending = std::async(std::launch::async, [&] {
        fetchOfficialPage(http, dgiSource.url);  // its content is not read: the page only counts as reachable
        return true;
    });
    const auto cnaps = settle(cnapsPending, cnapsSource.name);
    const auto ostie = settle(ostiePending, ostieSource.name);
    const auto dgi = settle(dgiPending, dgiSource.name);

    RateCheckResult result;
    for (const std::string* warning : {&cnaps.warning, &ostie.warning, &dgi.warning}) {
        // An empty warning means success, since a failure's text holds at least " : ". A page that
        // loads but cannot be parsed counts as not reached: if only OSTIE fails so, reached is 2
        // with one warning.
        if (warning->empty()) {
            ++result.reached;
        } else {
            result.warnings.push_back(*warning);
        }
    }
    if (result.reached == 0) throw AppError(std::string(kNoSource) + " Détails : " + joined(result.warnings, " · "));

    // The merge starts from the row as it stands now, inside the write, so that a manual save made
    // while the pages were loading keeps the values that no source replaced.
    return db.transaction([&](storage::Connection& c) {
        const PayrollRates current = getPayrollRates(c);
        std::string date = current.effective_date;
        double ceiling = current.contribution_ceiling;
        double employee = current.ostie_employee;
        double employer = current.ostie_employer;
        // An empty date or a ceiling of 0 means that the page gave none, so the stored value
        // stays.
        if (cnaps.value && !cnaps.value->effective_date.empty()) date = cnaps.value->effective_date;
        if (cnaps.value && cnaps.value->contribution_ceiling != 0) ceiling = cnaps.value->contribution_ceiling;
        if (ostie.value) {
            employee = ostie.value->ostie_employee;
            employer = ostie.value->ostie_employer;
        }
        const bool changed = date != current.effective_date || ceiling != current.contribution_ceiling ||
                             employee != current.ostie_employee || employer != current.ostie_employer;
        // Runs even when nothing changed, so that the time and the note of the check are recorded.
        c.execute(
            "UPDATE payroll_rates SET effective_date=$1,contribution_ceiling=$2,ostie_employee=$3,ostie_employer=$4,"
            "last_checked_at=CURRENT_TIMESTAMP,source_note=$5 WHERE id=1",
            Json::array({date, ceiling, employee, employer, kSourceNote + today}));
        result.status = changed ? "updated" : "up_to_date";
        result.effective_date = date;
        return result;
    });
}

std::string localShortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first, the reverse of localtime_r.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // "31/12/2025" takes 10 characters and the terminator, so 16 is enough.
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &local);
    return text;
}

}  // namespace tavelune::school
