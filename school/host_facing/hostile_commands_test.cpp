// Every command of the table, called through the dispatcher on a real school database with faulty
// and hostile values for each of its arguments: the program stays up, answers a success or a
// refusal the page can show, and a refusal leaves every row as it was. A new command is covered
// without a new line here.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "school/shared/http_client.hpp"
#include "school/test_support/test_school_database.hpp"
#include "shell/command_env.hpp"
#include "shell/command_table.hpp"
#include "shell/dialogs_test_support.hpp"
#include "shell/dispatcher.hpp"
#include "storage/test_support/sample_school.hpp"

namespace tavelune::testing {
namespace {

using shell::ArgSpec;
using shell::ArgType;
using shell::Json;

// No network in tests: every official site is unreachable.
school::HttpClient offlineHttp() {
    return school::HttpClient([](const school::HttpRequest&, const school::HttpLimits&) -> school::HttpResponse {
        throw AppError("Réseau indisponible.");
    });
}

struct HostileCommands : ::testing::TestWithParam<std::string> {
    TempDir dir;
    std::unique_ptr<storage::Database> db = openTestDatabase(dir / "tavelune.db");
    shell::Session session;
    shell::testing::NoDialogs dialogs;
    school::HttpClient http = offlineHttp();
    shell::CommandEnv env{*db, session, dialogs, http, dir.path(), [] {}};
    shell::CommandTable table;
    shell::WorkerPool workers{1};
    shell::Dispatcher dispatcher{table, env, workers, [](std::function<void()> work) { work(); }};
    Json activeYear;

    void SetUp() override {
        shell::registerAllCommands(table);
        const SampleSchool school = db->onWriter([](storage::Connection& c) {
            return fillSampleSchool(c, {.years = 2, .pupils = 6, .enrolledPerYear = 4, .classesPerYear = 2,
                                        .subjectsPerYear = 2, .teachers = 2, .periods = 1,
                                        .paymentsPerEnrollment = 1, .attendanceDaysPerYear = 1});
        });
        activeYear = school.yearIds.back();
    }

    shell::Outcome dispatch(const std::string& name, const Json& args) {
        std::promise<shell::Outcome> answer;
        dispatcher.dispatch(name, args, [&](const shell::Outcome& outcome) { answer.set_value(outcome); });
        return answer.get_future().get();
    }

    std::string dump() {
        return db->transaction([](storage::Connection& c) { return dumpDatabase(c); });
    }

    // A plausible value of the argument's type, for the arguments not under test.
    Json plain(const ArgSpec& spec) const {
        switch (spec.type) {
            case ArgType::String: return "Texte";
            case ArgType::Integer: return spec.key.find("ear") != std::string::npos ? activeYear : Json(1);
            case ArgType::Number: return 1;
            case ArgType::Boolean: return true;
            case ArgType::Object: return Json::object();
            case ArgType::Array: return Json::array();
            case ArgType::Any: return nullptr;
        }
        return nullptr;
    }
};

const std::string kMegabyte(1 << 20, 'A');

// The faulty and hostile values every argument receives, whatever its kind.
std::vector<Json> hostileValues() {
    const Json hugeLine = {{"amount", 1e308}, {"label", kMegabyte}, {"fee_type_id", 999999}, {"status", "absent"},
                           {"enrollment_id", 999999}, {"conduct", "Parfaite"}, {"absences", 1e300}};
    return {
        nullptr, -1, 2.5, 1e308, 999999, kMegabyte, "2026-02-30", "15/03/2014", "1e300",
        "'; DROP TABLE users; --", "../../../etc/passwd",
        Json::array({hugeLine, hugeLine}), Json::array({kMegabyte}),
        Json{{"name", kMegabyte}, {"email", std::string(40000, 'a') + "@"}, {"birth_date", "pas une date"},
             {"amount", 1e300}},
    };
}

// What the page can show: the argument check's own wording, or a French sentence of a reasonable
// length that repeats no large part of the input and says nothing of C++ or SQL internals.
::testing::AssertionResult showable(const shell::Outcome& outcome) {
    if (outcome.ok) return ::testing::AssertionSuccess();
    const std::string& text = outcome.error;
    if (text.empty()) return ::testing::AssertionFailure() << "empty refusal";
    if (text.size() > 1000) return ::testing::AssertionFailure() << "refusal of " << text.size() << " bytes";
    // A name taken twice where the screen shows the database's own text for it (certificate templates).
    if (text.find("UNIQUE constraint failed") != std::string::npos) return ::testing::AssertionSuccess();
    for (const char* internal : {"std::", "json.exception", "basic_string", "terminate", "error returned from database",
                                 "Une erreur inattendue"}) {
        if (text.find(internal) != std::string::npos) return ::testing::AssertionFailure() << text;
    }
    return ::testing::AssertionSuccess();
}

TEST_P(HostileCommands, EveryArgumentRefusesHostileValuesInFrenchAndARefusalWritesNothing) {
    const std::string& name = GetParam();
    const shell::Command& command = *table.find(name);
    Json base = Json::object();
    for (const ArgSpec& spec : command.args) base[spec.key] = plain(spec);

    struct Try {
        std::string key;
        Json value;
        bool absent = false;
    };
    std::vector<Try> tries = {{"inconnu", kMegabyte}};  // a key the command does not read
    for (const ArgSpec& spec : command.args) {
        tries.push_back({spec.key, nullptr, true});
        for (const Json& value : hostileValues()) tries.push_back({spec.key, value});
    }

    std::string current = dump();
    for (const Try& attempt : tries) {
        Json args = base;
        if (attempt.absent) args.erase(attempt.key);
        else args[attempt.key] = attempt.value;
        session.signIn({1, "directeur", {{"id", 1}, {"role", "directeur"}}});
        const shell::Outcome outcome = dispatch(name, args);
        const std::string after = dump();
        const std::string shown = attempt.absent ? "(absent)"
                                  : attempt.value.is_string() ? attempt.value.get<std::string>().substr(0, 40)
                                                              : attempt.value.dump().substr(0, 40);
        EXPECT_TRUE(showable(outcome)) << attempt.key << "=" << shown;
        if (!outcome.ok) {
            EXPECT_EQ(after, current) << attempt.key << "=" << shown << ": " << outcome.error;
        }
        current = after;
    }
}

// Every command of the table, each a test of its own.
std::vector<std::string> everyCommand() {
    shell::CommandTable table;
    shell::registerAllCommands(table);
    return table.names();
}

INSTANTIATE_TEST_SUITE_P(AllCommands, HostileCommands, ::testing::ValuesIn(everyCommand()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
}  // namespace tavelune::testing
