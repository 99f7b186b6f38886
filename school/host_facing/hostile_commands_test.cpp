// Every command of the table, called through the dispatcher on a real school database with faulty
// and hostile values for each of its arguments: the program stays up, answers a success or a
// refusal the page can show, refuses every value that the argument's presence, type, length or rule
// rules out (a success there fails), and a refusal leaves every row as it was. A new command is
// covered without a new line here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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

struct CommandsOnASchool : ::testing::Test {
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

struct HostileCommands : CommandsOnASchool, ::testing::WithParamInterface<std::string> {};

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

// True when the value, or any text inside it, is longer than the longest text any argument takes.
bool holdsAnOverlongText(const Json& value) {
    if (value.is_string()) return shell::rule::characterCount(value.get_ref<const std::string&>()) > shell::rule::kBodyLength;
    if (!value.is_structured()) return false;
    return std::any_of(value.begin(), value.end(), holdsAnOverlongText);
}

bool fitsType(ArgType type, const Json& value) {
    switch (type) {
        case ArgType::String: return value.is_string();
        case ArgType::Integer:
            return value.is_number_integer() ||
                   (value.is_number_float() && std::floor(value.get<double>()) == value.get<double>() &&
                    std::abs(value.get<double>()) <= 9007199254740992.0);
        case ArgType::Number: return value.is_number();
        case ArgType::Boolean: return value.is_boolean();
        case ArgType::Object: return value.is_object();
        case ArgType::Array: return value.is_array();
        case ArgType::Any: return true;
    }
    return false;
}

// The values no command may take, whatever it does with them: a required argument left out or
// null, a value of another type than the argument's, a text longer than any limit, a value the
// argument's own rule refuses.
bool mustRefuse(const ArgSpec& spec, bool absent, const Json& value) {
    if (absent || value.is_null()) return !spec.optional && !(value.is_null() && !absent && spec.nullable) &&
                                          !(spec.type == ArgType::Any && !absent);
    if (!fitsType(spec.type, value)) return true;
    if (holdsAnOverlongText(value)) return true;
    return spec.rule && !spec.rule(value).empty();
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
        const ArgSpec* spec = nullptr;
    };
    std::vector<Try> tries = {{"inconnu", kMegabyte}};  // a key the command does not read
    for (const ArgSpec& spec : command.args) {
        tries.push_back({spec.key, nullptr, true, &spec});
        for (const Json& value : hostileValues()) tries.push_back({spec.key, value, false, &spec});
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
        if (attempt.spec && mustRefuse(*attempt.spec, attempt.absent, attempt.value)) {
            EXPECT_FALSE(outcome.ok) << name << ": " << attempt.key << "=" << shown << " must be refused";
        }
        if (!outcome.ok) {
            EXPECT_EQ(after, current) << attempt.key << "=" << shown << ": " << outcome.error;
        }
        current = after;
    }
}

// Each rule an argument carries, pinned on both sides of its bound through the real command: the
// values just past the bound are refused with the rule's own sentence, the values at the bound are
// not refused by it. A rule dropped from a command, or loosened, fails here.
enum class Kind { Date, Name, Note, Body, Choice, Email, PayAmount, DayCount };

struct RuledArgument {
    std::string command;
    std::string key;
    std::string field;  // a field of the form the argument holds, or empty for the argument itself
    bool inList = false;  // the argument is a list of such forms
    Kind kind;
    std::string label;
    std::string choice = {};  // a value a closed list takes
};

const std::vector<RuledArgument> kRuledArguments = {
    {"accounts.login", "username", "", false, Kind::Name, "Nom d’utilisateur"},
    {"accounts.register", "username", "", false, Kind::Name, "Nom d’utilisateur"},
    {"accounts.findRecovery", "username", "", false, Kind::Name, "Nom d’utilisateur"},
    {"accounts.resetPassword", "username", "", false, Kind::Name, "Nom d’utilisateur"},
    {"accounts.updateProfile", "form", "birth_date", false, Kind::Date, "Date de naissance"},
    {"accounts.updateProfile", "form", "email", false, Kind::Email, "Adresse e-mail"},
    {"accounts.updateProfile", "form", "last_name", false, Kind::Name, "Nom"},
    {"accounts.updateProfile", "form", "address", false, Kind::Name, "Adresse"},
    {"students.enrol", "birth_date", "", false, Kind::Date, "Date de naissance"},
    {"students.enrol", "enrollment_date", "", false, Kind::Date, "Date d’inscription"},
    {"students.enrol", "gender", "", false, Kind::Choice, "Sexe", "Féminin"},
    {"students.enrol", "last_name", "", false, Kind::Name, "Nom"},
    {"students.enrol", "guardian_phone", "", false, Kind::Name, "Téléphone responsable"},
    {"students.update", "birth_date", "", false, Kind::Date, "Date de naissance"},
    {"students.update", "gender", "", false, Kind::Choice, "Sexe", "Masculin"},
    {"students.update", "registration_number", "", false, Kind::Name, "Matricule"},
    {"certificates.readFile", "fileName", "", false, Kind::Name, "Nom du fichier"},
    {"certificates.save", "name", "", false, Kind::Name, "Nom du modèle"},
    {"certificates.save", "title", "", false, Kind::Name, "Titre du certificat"},
    {"certificates.save", "body", "", false, Kind::Body, "Contenu du modèle"},
    {"certificates.issue", "issueDate", "", false, Kind::Date, "Date de délivrance"},
    {"certificates.issue", "certificateNumber", "", false, Kind::Name, "Numéro du certificat"},
    {"expenses.create", "expense_date", "", false, Kind::Date, "Date de la dépense"},
    {"expenses.create", "category", "", false, Kind::Choice, "Catégorie", "Fournitures"},
    {"expenses.create", "reference", "", false, Kind::Name, "Référence"},
    {"events.save", "category", "", false, Kind::Choice, "Catégorie", "Jour férié"},
    {"events.save", "title", "", false, Kind::Name, "Titre"},
    {"timetable.save", "location", "", false, Kind::Name, "Salle / lieu"},
    {"years.create", "label", "", false, Kind::Name, "Libellé de l’année"},
    {"classes.save", "name", "", false, Kind::Name, "Nom de la classe"},
    {"activities.create", "name", "", false, Kind::Name, "Nom de l’activité"},
    {"payments.record", "reference", "", false, Kind::Name, "Référence"},
    {"payments.createFeeType", "name", "", false, Kind::Name, "Libellé du frais"},
    {"subjects.add", "code", "", false, Kind::Name, "Code"},
    {"teachers.save", "employee_number", "", false, Kind::Name, "Matricule"},
    {"photos.saveStaff", "full_name", "", false, Kind::Name, "Nom complet"},
    {"settings.save", "settings", "name", false, Kind::Name, "Nom officiel"},
    {"settings.save", "settings", "authorization_number", false, Kind::Name, "N° décision d’ouverture"},
    {"settings.saveSection", "title", "", false, Kind::Name, "Titre de la section"},
    {"reports.generate", "period", "", false, Kind::Choice, "Période", "Semestre 1"},
    {"reports.generate", "details", "absences", true, Kind::DayCount, "Absences"},
    {"reports.generate", "details", "tardiness", true, Kind::DayCount, "Retards"},
    {"reports.generate", "details", "conduct", true, Kind::Choice, "Conduite", "Bonne"},
    {"reports.generate", "details", "decision", true, Kind::Choice, "Décision", "Doit faire un test"},
    {"reports.generate", "details", "generalAppreciation", true, Kind::Note, "Appréciation générale"},
    {"payroll.save", "baseSalary", "", false, Kind::PayAmount, "Salaire de base"},
    {"payroll.save", "bonuses", "", false, Kind::PayAmount, "Primes"},
    {"payroll.save", "allowances", "", false, Kind::PayAmount, "Indemnités"},
    {"payroll.save", "otherEarnings", "amount", true, Kind::PayAmount, "Autre gain"},
    {"payroll.save", "otherDeductions", "label", true, Kind::Name, "Autre retenue"},
    {"payroll.preview", "baseSalary", "", false, Kind::PayAmount, "Salaire de base"},
    {"payroll.preview", "otherDeductions", "amount", true, Kind::PayAmount, "Autre retenue"},
};

std::string letters(std::size_t count, const std::string& letter) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += letter;
    return out;
}

std::string quoted(const std::string& value) { return "« " + value + " »"; }

struct Sample {
    Json value;
    std::string refusal;  // the rule's sentence, or empty for a value at the bound that the rule takes
};

// The values on each side of a kind's bound, and the sentence the first ones get.
std::vector<Sample> samplesOf(const RuledArgument& ruled) {
    const std::string& l = ruled.label;
    const auto lengthRefusal = [&](std::size_t limit) { return l + " : le texte dépasse " + std::to_string(limit) + " caractères."; };
    switch (ruled.kind) {
        case Kind::Date: {
            const auto refused = [&](const std::string& v) { return l + " : " + quoted(v) + " n’est pas une date valide (AAAA-MM-JJ)."; };
            return {{"2026-02-29", refused("2026-02-29")}, {"2026-04-31", refused("2026-04-31")},
                    {"2026-13-01", refused("2026-13-01")}, {"2026-00-10", refused("2026-00-10")},
                    {"15/03/2014", refused("15/03/2014")}, {"pas une date", refused("pas une date")},
                    {"2028-02-29", ""}, {"2026-12-31", ""}, {"2026-01-01", ""}};
        }
        case Kind::Name: return {{letters(201, "a"), lengthRefusal(200)}, {letters(200, "é"), ""}};
        case Kind::Note: return {{letters(10001, "a"), lengthRefusal(10000)}, {letters(10000, "é"), ""}};
        case Kind::Body: return {{letters(100001, "a"), lengthRefusal(100000)}, {letters(100000, "a"), ""}};
        case Kind::Choice: {
            const auto refused = [&](const std::string& v) { return l + " : " + quoted(v) + " ne fait pas partie des choix proposés."; };
            std::string nearly = ruled.choice;
            nearly[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(nearly[0])));
            return {{"Autre chose", refused("Autre chose")}, {nearly, refused(nearly)}, {ruled.choice, ""}};
        }
        case Kind::Email: {
            const auto refused = [&](const std::string& v) { return l + " : " + quoted(v) + " n’est pas une adresse e-mail valide."; };
            return {{"ecole@", refused("ecole@")}, {"ecole.mg", refused("ecole.mg")}, {"ecole@exemple.mg", ""}};
        }
        case Kind::PayAmount: {
            const std::string refused = l + " : saisissez un nombre entier d’ariary, au plus 999 999 999 999 Ar.";
            return {{1000000000000LL, refused}, {2.5, refused}, {"douze", refused}, {999999999999LL, ""}, {0, ""}};
        }
        case Kind::DayCount: {
            const std::string refused = l + " : saisissez un nombre entier de 0 à 366.";
            return {{367, refused}, {2.5, refused}, {366, ""}, {0, ""}};
        }
    }
    return {};
}

// The arguments of a command, each with a value its own checks take, so that a refusal can only
// come from the argument under test.
Json fittingArguments(const shell::Command& command, const Json& plainValues) {
    Json args = Json::object();
    for (const ArgSpec& spec : command.args) {
        for (const Json& candidate : {plainValues.value(spec.key, Json()), Json(""), Json::object(), Json::array()}) {
            if (!candidate.is_null() && !mustRefuse(spec, false, candidate)) {
                args[spec.key] = candidate;
                break;
            }
        }
    }
    return args;
}

TEST_F(CommandsOnASchool, EveryRuleRefusesPastItsBoundAndTakesItsBound) {
    for (const RuledArgument& ruled : kRuledArguments) {
        const shell::Command* command = table.find(ruled.command);
        ASSERT_NE(command, nullptr) << ruled.command;
        Json plainValues = Json::object();
        for (const ArgSpec& spec : command->args) plainValues[spec.key] = plain(spec);
        const Json base = fittingArguments(*command, plainValues);
        for (const Sample& sample : samplesOf(ruled)) {
            Json args = base;
            Json form = ruled.field.empty() ? sample.value : Json{{ruled.field, sample.value}};
            args[ruled.key] = ruled.inList ? Json::array({form}) : form;
            session.signIn({1, "directeur", {{"id", 1}, {"role", "directeur"}}});
            const shell::Outcome outcome = dispatch(ruled.command, args);
            const std::string where = ruled.command + " " + ruled.key + (ruled.field.empty() ? "" : "." + ruled.field) +
                                      " = " + sample.value.dump().substr(0, 40);
            if (!sample.refusal.empty()) {
                EXPECT_FALSE(outcome.ok) << where << " must be refused";
                EXPECT_EQ(outcome.error, sample.refusal) << where;
            } else if (!outcome.ok) {
                EXPECT_NE(outcome.error.rfind(ruled.label + " : ", 0), 0u) << where << " is at the bound: " << outcome.error;
            }
        }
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
