/*
 * Runs the rates commands through the command table and checks both their answers and the
 * payroll_rates row behind them. The save tests start from one valid form and alter some of its
 * fields. The check test swaps the HTTP client for one that blocks, which holds a check open while
 * other commands are called. The last test repeats the commands under a role that must be refused.
 */
#include "school/screens/rates/rates.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "school/shared/payroll_rates.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school {
namespace {

using shell::Json;

// Every test starts with the commands registered and a director signed in; a test that needs
// another role signs in again.
struct RatesCommands : ::testing::Test, tavelune::testing::ScreenCommands {
    void SetUp() override {
        registerRatesCommands(table);
        signInAs("directeur");
    }
    // Numbers are given as strings because readRatesForm reads every field with
    // get<std::string>(), which throws on a JSON number.
    static Json form() {
        return {{"effective_date", "2027-01-01"}, {"cnaps_employee", "1"},          {"cnaps_employer", "13"},
                {"ostie_employee", "1.5"},        {"ostie_employer", "5"},          {"contribution_ceiling", "2101440"},
                {"family_reduction", "2500"},     {"family_reduction_limit", "5"}, {"irsa_minimum", "3000"}};
    }
    // Works on a fresh copy, so one altered field never carries over into the next case.
    static Json with(const char* key, const char* value) {
        Json f = form();
        f[key] = value;
        return f;
    }
    // Reads the row itself, with columns such as source_note that rates.get leaves out.
    Json stored() { return rows("SELECT * FROM payroll_rates WHERE id = 1")[0]; }
};

TEST_F(RatesCommands, GetAnswersTheStoredValuesAndTheirBrackets) {
    const Json rates = ok("rates.get");
    EXPECT_EQ(rates, toJson(defaultPayrollRates));
    // The last bracket is open-ended: its null "to" means that 25 applies from 4000000 upwards.
    EXPECT_EQ(rates["irsa_brackets"].back(), (Json{{"from", 4000000}, {"to", nullptr}, {"rate", 25}}));
    // The comparison with toJson would still hold if toJson and the command both exposed these
    // keys, so their absence is tested apart.
    EXPECT_FALSE(rates.contains("source_note"));
    EXPECT_FALSE(rates.contains("remote_url"));
}

TEST_F(RatesCommands, SaveStoresTheNineValuesThatTheNextReadReturns) {
    EXPECT_TRUE(ok("rates.save", form()).is_null());
    // Read straight from the database rather than through rates.get, so a command that merely
    // echoed its input would fail.
    const PayrollRates rates = getPayrollRates(*db);
    EXPECT_EQ(rates.effective_date, "2027-01-01");
    EXPECT_EQ(rates.cnaps_employee, 1);
    EXPECT_EQ(rates.cnaps_employer, 13);
    EXPECT_EQ(rates.ostie_employee, 1.5);
    EXPECT_EQ(rates.ostie_employer, 5);
    EXPECT_EQ(rates.contribution_ceiling, 2101440);
    EXPECT_EQ(rates.family_reduction, 2500);
    EXPECT_EQ(rates.family_reduction_limit, 5);
    EXPECT_EQ(rates.irsa_minimum, 3000);
    // The form carries no brackets, so a save must leave them as they were.
    EXPECT_EQ(rates.irsa_brackets, defaultPayrollRates.irsa_brackets);
    EXPECT_EQ(ok("rates.get")["ostie_employee"], 1.5);

    // A cleared number is 0, the date goes as typed (a cleared one too), and the note of the last
    // check stays.
    Json cleared = form();
    for (const char* key : {"cnaps_employee", "ostie_employer", "contribution_ceiling", "irsa_minimum"}) cleared[key] = "";
    cleared["effective_date"] = "";
    cleared["family_reduction"] = "500";
    // The blanks around 12.5 must be trimmed before parsing, since numberOf refuses text it cannot
    // use up.
    cleared["cnaps_employer"] = " 12.5 ";
    ok("rates.save", cleared);
    const Json row = stored();
    EXPECT_EQ(row["effective_date"], "");
    EXPECT_EQ(row["cnaps_employee"], 0);
    EXPECT_EQ(row["cnaps_employer"], 12.5);
    EXPECT_EQ(row["ostie_employer"], 0);
    EXPECT_EQ(row["contribution_ceiling"], 0);
    EXPECT_EQ(row["irsa_minimum"], 0);
    EXPECT_EQ(row["family_reduction"], 500);
    EXPECT_EQ(row["source_note"], "IRSA Loi de finances 2026 ; plafond CNaPS/OSTIE applicable au 01/03/2026. Valeurs modifiables.");
}

TEST_F(RatesCommands, SaveRefusesWhatTheFormWouldRefuseAndKeepsTheRow) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    // Several values sit where two checks could answer and fix which one does. "1e400" overflows a
    // double and is reported as not a number, while "1e15" parses and meets the upper limit;
    // "100.1" has a legal single decimal but exceeds 100.
    const Case cases[] = {
        {"effective_date", "01/03/2026", "Saisissez une date d’effet valide."},
        {"effective_date", "2026-02-30", "Saisissez une date d’effet valide."},
        {"contribution_ceiling", "deux millions", "« Plafond de cotisation (Ar) » doit être un nombre."},
        {"contribution_ceiling", "-1", "« Plafond de cotisation (Ar) » ne peut pas être négatif."},
        {"contribution_ceiling", "2400000.5", "« Plafond de cotisation (Ar) » doit être un nombre entier."},
        {"cnaps_employee", "1,5", "« CNaPS salarié (%) » doit être un nombre."},
        {"cnaps_employer", "-13", "« CNaPS employeur (%) » ne peut pas être négatif."},
        {"ostie_employee", "1.25", "« OSTIE salarié (%) » s’écrit avec une décimale au plus."},
        {"cnaps_employee", "2.30000000001", "« CNaPS salarié (%) » s’écrit avec une décimale au plus."},
        {"ostie_employer", "Infinity", "« OSTIE employeur (%) » doit être un nombre."},
        {"family_reduction", "2000.5", "« Réduction par personne à charge » doit être un nombre entier."},
        {"family_reduction_limit", "six", "« Nombre maximal de charges » doit être un nombre."},
        {"irsa_minimum", "1e400", "« Minimum IRSA » doit être un nombre."},
        // Rates beyond the whole and minimums or reductions below zero.
        {"cnaps_employee", "150", "« CNaPS salarié (%) » ne peut pas dépasser 100 %."},
        {"ostie_employer", "100.1", "« OSTIE employeur (%) » ne peut pas dépasser 100 %."},
        {"irsa_minimum", "-3000", "« Minimum IRSA » ne peut pas être négatif."},
        {"family_reduction", "-500", "« Réduction par personne à charge » ne peut pas être négatif."},
        {"family_reduction_limit", "-1", "« Nombre maximal de charges » ne peut pas être négatif."},
        {"contribution_ceiling", "1e15", "« Plafond de cotisation (Ar) » ne peut pas dépasser 999 999 999 999."},
    };
    // Taken once before the loop: a refused case that still wrote something would show in the
    // comparison after it.
    const Json before = stored();
    // EXPECT_EQ goes on after a failure, so the key and value are printed to tell which case
    // broke.
    for (const Case& c : cases) EXPECT_EQ(refusal("rates.save", with(c.key, c.value)), c.message) << c.key << "=" << c.value;
    EXPECT_EQ(stored(), before);

    // The first field that fails, in the form's order, is the one named.
    Json twoWrong = with("irsa_minimum", "x");
    // Set second but read first by readRatesForm, so the ceiling is the field named, not the
    // minimum.
    twoWrong["contribution_ceiling"] = "-5";
    EXPECT_EQ(refusal("rates.save", twoWrong), "« Plafond de cotisation (Ar) » ne peut pas être négatif.");
    // Numbers the form accepts in other spellings.
    ok("rates.save", with("ostie_employee", "2.0"));
    // "3e3" parses to 3000.0, which stored() turns into the integer 3000.
    ok("rates.save", with("irsa_minimum", "3e3"));
    EXPECT_EQ(stored()["irsa_minimum"], 3000);
}

TEST_F(RatesCommands, OneCheckRunsAtATimeAndItsStateCanBeAsked) {
    // The sites hold every request until released, then cannot be reached.
    std::promise<void> release;
    // Shared so that several requests can wait on the same release; once it is given, later waits
    // return at once.
    std::shared_future<void> released = release.get_future().share();
    http = HttpClient([released](const HttpRequest&, const HttpLimits&) -> HttpResponse {
        released.wait();
        throw AppError("Serveur introuvable.");
    });
    EXPECT_EQ(ok("rates.check_status"), (Json{{"running", false}}));

    // The call blocks inside the HTTP handler, so it needs its own thread. A deferred launch would
    // not start until get() and the loop below would never see it running.
    auto first = std::async(std::launch::async, [&] { return call("rates.check"); });
    // The new thread may not have reached the check yet, so the state is polled. The deadline ends
    // the loop if the check never shows as running, and the next expectation then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ok("rates.check_status")["running"] != true && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ok("rates.check_status"), (Json{{"running", true}}));
    EXPECT_EQ(refusal("rates.check"), kCheckAlreadyRunning);

    // Must come before get(): the handler waits for it, and get() waits for the handler.
    release.set_value();
    const shell::Outcome outcome = first.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error,
              "Aucune source officielle n’est joignable. Vérifiez la connexion Internet, puis réessayez. Détails : "
              "CNaPS : Serveur introuvable. · OSTIE : Serveur introuvable. · DGI : Serveur introuvable.");
    // A check that failed leaves the way free for the next one.
    EXPECT_EQ(ok("rates.check_status"), (Json{{"running", false}}));
    // This check fails too, as the sites stay unreachable, but with another message than the busy
    // one.
    EXPECT_NE(refusal("rates.check"), kCheckAlreadyRunning);
}

TEST_F(RatesCommands, ASecretaryIsRefusedEveryCommand) {
    // Replaces the director signed in by SetUp.
    signInAs("secretaire");
    const Json before = stored();
    for (const char* name : {"rates.get", "rates.check", "rates.check_status"}) EXPECT_EQ(refusal(name), "Action réservée au directeur.") << name;
    // The form is valid, so the refusal can only come from the role.
    EXPECT_EQ(refusal("rates.save", form()), "Action réservée au directeur.");
    EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace tavelune::school
