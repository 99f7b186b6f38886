/*
 * Runs the check of the official rates against a fake network and a test database. The fixture
 * puts the FakeSites transport behind the HTTP client, a test fills in what the three addresses
 * answer, then calls the check directly or through the rates.check command. The outcome is read
 * twice: in the returned result, and in row 1 of payroll_rates, whose starting values several
 * tests count on (2026-03-01, a ceiling of 2 400 000, OSTIE 1 % and 5 %). Answers must be set
 * before the check starts, since request threads then read the table.
 */
#include "school/screens/rates/rate_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "school/shared/payroll_rates.hpp"
#include "school/screens/rates/rates.hpp"
#include "school/screens/years/screen_test_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// FakeSites looks addresses up by exact text, so these three must match the entries of
// officialRateSources character for character; a difference would show as "Serveur introuvable."
// for that source.
constexpr const char* kCnapsUrl = "https://www.cnaps.mg/fr/historique-SME";
constexpr const char* kOstieUrl =
    "https://ostie.mg/articles/service-medical-inter-entreprises-smie-medecine-d-entreprise-et-sante-au-travail";
constexpr const char* kDgiUrl = "https://portail.impots.mg/textes/";
constexpr const char* kNote = "Vérification ponctuelle des sources officielles CNaPS, OSTIE et DGI - 05/04/2026";

// Once the tags are blanks, the label and its value stand side by side, "Régime non agricole : 262
// 680 Ar", which is what the wage pattern needs although they sit in two cells.
std::string cnapsPage(const std::string& wage, const std::string& date) {
    return "<html><body><h1>Historique du SME</h1><table><tr><td>Régime non agricole :</td><td>" + wage +
           " Ar</td></tr><tr><td>Date d’effet :</td><td>" + date + "</td></tr></table></body></html>";
}

// No full stop may stand between a share and the word that identifies it: the patterns stop at the
// first one. The comma after "travailleurs" keeps both shares in one sentence without breaking
// that rule.
std::string ostiePage(const std::string& employee, const std::string& employer) {
    return "<html><body><p>Une cotisation dont " + employee + " % est retenue sur le salaire des travailleurs, et " +
           employer + " % sont pris en charge par l’employeur.</p></body></html>";
}

HttpResponse page(const std::string& body, long status = 200) { return HttpResponse{status, {}, body, {}}; }

// Answers each official address from the test's table, as the network would; an address that is
// not in the table cannot be reached. The three requests arrive from three threads.
struct FakeSites {
    // Functions rather than ready responses, so that a test can act at the very moment a page is
    // being fetched, as the manual save test does.
    std::map<std::string, std::function<HttpResponse()>> answers;
    std::mutex mutex;
    std::vector<HttpRequest> requests;

    HttpTransport transport() {
        // The lambda keeps a pointer to this object, so the object must outlive the requests sent
        // through the client.
        return [this](const HttpRequest& request, const HttpLimits&) {
            std::function<HttpResponse()> answer;
            {
                // Guards the list, which the three threads append to at once. The answer is copied
                // out and run after the lock is released, so a slow answer or one that uses the
                // database does not hold up the other requests.
                std::lock_guard lock(mutex);
                requests.push_back(request);
                if (const auto found = answers.find(request.url); found != answers.end()) answer = found->second;
            }
            // The request is already recorded here, so an unreachable address still counts in
            // `requests`.
            if (!answer) throw AppError("Serveur introuvable.");
            return answer();
        };
    }
};

struct RateCheck : ::testing::Test, tavelune::testing::ScreenCommands {
    FakeSites sites;

    void SetUp() override {
        http = HttpClient(sites.transport());  // the environment's client: no test reaches the network
        registerRatesCommands(table);
        signInAs("directeur");
    }
    void answer(const std::string& url, HttpResponse response) {
        // The response is captured by value and copied at each call, so one entry can serve
        // several checks; a second call for the same address replaces the first.
        sites.answers[url] = [response] { return response; };
    }
    void answerAll(const std::string& wage, const std::string& date, const std::string& employee, const std::string& employer) {
        answer(kCnapsUrl, page(cnapsPage(wage, date)));
        answer(kOstieUrl, page(ostiePage(employee, employer)));
        answer(kDgiUrl, page("<html><body>Textes fiscaux</body></html>"));
    }
    Json stored() { return rows("SELECT * FROM payroll_rates WHERE id = 1")[0]; }
    RateCheckResult check() { return checkOfficialRates(*db, http, "05/04/2026"); }
};

TEST_F(RateCheck, AllThreeSourcesApplyTheirValuesAndStampTheCheck) {
    // The wage 262 680 times 8 gives the ceiling 2 101 440, and "1,5" is read as 1.5.
    answerAll("262 680", "01/01/2027", "1,5", "5");
    const RateCheckResult result = check();
    EXPECT_EQ(result.status, "updated");
    EXPECT_EQ(result.effective_date, "2027-01-01");
    EXPECT_EQ(result.reached, 3);
    EXPECT_TRUE(result.warnings.empty());

    const Json row = stored();
    EXPECT_EQ(row["effective_date"], "2027-01-01");
    EXPECT_EQ(row["contribution_ceiling"], 2101440);
    EXPECT_EQ(row["ostie_employee"], 1.5);
    EXPECT_EQ(row["ostie_employer"], 5);
    EXPECT_EQ(row["source_note"], kNote);
    EXPECT_TRUE(row["last_checked_at"].is_string());
    // The check never touches the CNaPS shares, the brackets or the family reduction.
    EXPECT_EQ(row["cnaps_employee"], 1);
    EXPECT_EQ(row["cnaps_employer"], 13);
    EXPECT_EQ(row["family_reduction"], 2000);
    EXPECT_EQ(row["family_reduction_limit"], 6);
    EXPECT_EQ(row["irsa_minimum"], 3000);
    EXPECT_EQ(row["irsa_brackets"], irsaBracketsJson(defaultPayrollRates.irsa_brackets));

    // One GET per page, asking for HTML and nothing else.
    ASSERT_EQ(sites.requests.size(), 3u);
    std::vector<std::string> urls;
    for (const auto& request : sites.requests) {
        urls.push_back(request.url);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers, (HttpHeaders{{"Accept", "text/html"}}));
        EXPECT_TRUE(request.body.empty());
    }
    // The threads finish in no fixed order, so the addresses are sorted before the comparison. The
    // expected list is in the same byte order: "ostie", "portail", "www".
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{kOstieUrl, kDgiUrl, kCnapsUrl}));
}

TEST_F(RateCheck, ValuesEqualToTheStoredOnesAreUpToDate) {
    // The stored row: 2026-03-01, a ceiling of 2 400 000 (8 × 300 000), OSTIE 1 % and 5 %.
    answerAll("300.000", "01/03/2026", "1", "5,0");
    // "300.000" loses its dot and gives 300 000 × 8 = 2 400 000, and "5,0" gives 5. The comparison
    // must therefore be between numbers: as text, "5,0" would differ from the stored 5.
    const RateCheckResult result = check();
    EXPECT_EQ(result.status, "up_to_date");
    EXPECT_EQ(result.effective_date, "2026-03-01");
    EXPECT_EQ(result.reached, 3);
    // The note is rewritten even when no rate has changed, since it tells that the sources were
    // looked at.
    EXPECT_EQ(stored()["source_note"], kNote);

    // One value that differs as a number is enough.
    answerAll("300.000", "01/03/2026", "1", "5,5");
    EXPECT_EQ(check().status, "updated");
    EXPECT_EQ(stored()["ostie_employer"], 5.5);
}

TEST_F(RateCheck, AFailingSourceIsWarnedAboutAndKeepsItsStoredValues) {
    answerAll("262 680", "01/01/2027", "2", "6");
    // The page taken away would have given 2027-01-01 and 2 101 440. Finding the old date and
    // ceiling below shows that a failed source leaves its own columns alone while the OSTIE shares
    // are still applied.
    sites.answers.erase(kCnapsUrl);
    const RateCheckResult result = check();
    EXPECT_EQ(result.status, "updated");
    EXPECT_EQ(result.reached, 2);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], std::string("CNaPS : Serveur introuvable."));
    EXPECT_EQ(result.effective_date, "2026-03-01");

    const Json row = stored();
    EXPECT_EQ(row["effective_date"], "2026-03-01");
    EXPECT_EQ(row["contribution_ceiling"], 2400000);
    EXPECT_EQ(row["ostie_employee"], 2);
    EXPECT_EQ(row["ostie_employer"], 6);
}

TEST_F(RateCheck, OnlyTheTaxPortalAnsweringChangesNothingButTheStamp) {
    answerAll("262 680", "01/01/2027", "2", "6");
    // Two different failures: the 404 is refused for its status, the OSTIE page arrives with 200
    // but does not parse. Both become warnings and neither counts as reached, which leaves the tax
    // portal, whose page brings no rate.
    answer(kCnapsUrl, page("Page introuvable", 404));
    answer(kOstieUrl, page("<html><body>Nouvelle présentation du site</body></html>"));
    const RateCheckResult result = check();
    EXPECT_EQ(result.status, "up_to_date");
    EXPECT_EQ(result.reached, 1);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "CNaPS : Réponse HTTP 404",
                  "OSTIE : La page officielle OSTIE est accessible, mais son format n’a pas été reconnu."}));

    const Json row = stored();
    EXPECT_EQ(row["effective_date"], "2026-03-01");
    EXPECT_EQ(row["contribution_ceiling"], 2400000);
    EXPECT_EQ(row["ostie_employee"], 1);
    EXPECT_EQ(row["ostie_employer"], 5);
    EXPECT_TRUE(row["last_checked_at"].is_string());
    EXPECT_EQ(row["source_note"], kNote);
}

TEST_F(RateCheck, NoSourceFailsWithTheDetailsAndWritesNothing) {
    answer(kOstieUrl, page("", 503));
    // CNaPS has no entry at all, so the three sources fail in three ways. The redirect's target is
    // not in the table either: following it would end in "Serveur introuvable." instead of the
    // refusal expected below.
    answer(kDgiUrl, HttpResponse{302, {{"Location", "https://example.com/textes/"}}, "", {}});
    const Json before = stored();
    try {
        check();
        ADD_FAILURE() << "the check succeeded";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Aucune source officielle n’est joignable. Vérifiez la connexion Internet, puis réessayez. "
                              "Détails : CNaPS : Serveur introuvable. · OSTIE : Réponse HTTP 503 · DGI : Redirection "
                              "refusée vers un site non autorisé."));
    }
    // The whole row is compared, so a stamp or a note written by a failed check would be caught
    // too.
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(before["last_checked_at"].is_null());
}

TEST_F(RateCheck, AManualSaveMadeWhileThePagesLoadKeepsWhatNoSourceReplaced) {
    answerAll("262 680", "01/01/2027", "2", "6");
    sites.answers.erase(kOstieUrl);
    sites.answers[kCnapsUrl] = [this] {
        // Runs while the check waits for its pages, as a save from the screen would. A check that
        // wrote back a row read before the requests would undo the 3 and the 2; it has to write
        // just the columns a source has given.
        db->execute("UPDATE payroll_rates SET ostie_employee=3, cnaps_employee=2 WHERE id=1");
        return page(cnapsPage("262 680", "01/01/2027"));
    };
    EXPECT_EQ(check().status, "updated");
    const Json row = stored();
    EXPECT_EQ(row["effective_date"], "2027-01-01");
    EXPECT_EQ(row["ostie_employee"], 3);
    EXPECT_EQ(row["cnaps_employee"], 2);
}

TEST_F(RateCheck, TheCommandAnswersTheResultToTheDirectorOnly) {
    answerAll("262 680", "01/01/2027", "1", "5");
    sites.answers.erase(kDgiUrl);
    const Json answer = ok("rates.check");
    EXPECT_EQ(answer["status"], "updated");
    EXPECT_EQ(answer["effective_date"], "2027-01-01");
    EXPECT_EQ(answer["reached"], 2);
    EXPECT_EQ(answer["warnings"], Json::array({std::string("DGI : Serveur introuvable.")}));
    // The note carries today's local date.
    EXPECT_EQ(stored()["source_note"],
              "Vérification ponctuelle des sources officielles CNaPS, OSTIE et DGI - " + localShortDate());

    // Forgets the director's requests, so the empty list below proves that the refusal comes
    // before any page is asked for.
    sites.requests.clear();
    signInAs("secretaire");
    EXPECT_EQ(refusal("rates.check"), "Action réservée au directeur.");
    EXPECT_TRUE(sites.requests.empty());
}

}  // namespace
}  // namespace tavelune::school
