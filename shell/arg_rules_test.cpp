/*
 * Checks which values the argument rules accept and, for a few of them, the exact French sentence
 * of the refusal. Most tests build a rule, then pass expectCases a table of JSON values with the
 * expected verdicts; an empty refusal is what counts as fitting. Later tests walk the bounds from
 * both sides and go on to nested lists and invisible characters. The last test leaves the rules
 * aside and runs the two passes that rewrite texts in place, composing them before dropping their
 * NUL characters.
 */
#include "shell/arg_rules.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tavelune::shell::rule {
namespace {

using Json = nlohmann::json;

struct Case {
    Json value;
    bool fits;
};

// Runs one rule over a table. EXPECT_EQ lets the loop go on after a wrong row, so a single run
// shows each row that fails.
void expectCases(const ArgRule& check, const std::vector<Case>& cases, const char* what) {
    for (const Case& c : cases) {
        const std::string refusal = check(c.value);
        // The cut at 60 bytes keeps a failing length case, whose text can exceed ten thousand
        // characters, from filling the output.
        EXPECT_EQ(refusal.empty(), c.fits) << what << " " << c.value.dump().substr(0, 60) << ": " << refusal;
    }
}

TEST(ArgRules, CalendarDatesAndMonths) {
    // 2028 is a leap year and 2026 is not, which decides the two 29 February rows. The last row
    // shows that a date is not trimmed, unlike the amount " 25000 " in the money test.
    expectCases(date("Date"),
                {{"2026-03-15", true}, {"2028-02-29", true}, {"", true}, {nullptr, true},
                 {"2026-02-29", false}, {"2026-02-30", false}, {"15/03/2014", false}, {"la semaine dernière", false},
                 {"NaN", false}, {"2026-13-01", false}, {"2026-3-15", false}, {" 2026-03-15", false}},
                "date");
    expectCases(month("Mois"),
                {{"2026-03", true}, {"", true}, {"2026-00", false}, {"2026-13", false}, {"2026-3", false},
                 {"mars 2026", false}},
                "month");
    EXPECT_EQ(date("Date de naissance")("15/03/2014"),
              "Date de naissance : « 15/03/2014 » n’est pas une date valide (AAAA-MM-JJ).");
}

TEST(ArgRules, MoneyIsAWholeBoundedNumberOfAriary) {
    // The texts NaN and Infinity are listed because common number parsers accept them, and true
    // because a JSON boolean can convert to 1. 1e300 is finite and whole, so the upper bound has
    // to refuse it.
    expectCases(money("Montant", true),
                {{1, true}, {999999999999LL, true}, {"25000", true}, {" 25000 ", true}, {"", true}, {nullptr, true},
                 {0, false}, {-1, false}, {0.5, false}, {1000.5, false}, {1e300, false}, {1e308, false},
                 {1000000000000LL, false}, {"abc", false}, {"NaN", false}, {"Infinity", false}, {true, false}},
                "money above zero");
    expectCases(money("Salaire"), {{0, true}, {"0", true}, {-5, false}}, "money");
    EXPECT_EQ(money("Montant", true)(0.5), "Montant : saisissez un nombre entier d’ariary de 1 à 999 999 999 999 Ar.");
}

TEST(ArgRules, CountsPercentagesAndMinimums) {
    // 1e20 lies beyond the int64 range, about 9.2e18, so it has to be refused without a conversion
    // that would overflow.
    expectCases(count("Coefficient", 1, 100),
                {{1, true}, {100, true}, {"7", true}, {0, false}, {101, false}, {1e20, false}, {2.5, false}},
                "count");
    expectCases(percent("Taux"), {{0, true}, {12.5, true}, {100, true}, {150, false}, {-1, false}}, "percent");
    // 1e300 is not negative, yet it is refused: the rule also has an upper bound, kMaxAriary, as
    // the bounds test below shows.
    expectCases(notNegative("Minimum"), {{0, true}, {3000, true}, {-3000, false}, {1e300, false}}, "not negative");
}

TEST(ArgRules, ClosedListsTakeOnlyTheirValues) {
    const ArgRule sex = oneOf("Sexe", {"Féminin", "Masculin"});
    expectCases(sex, {{"Féminin", true}, {"Masculin", true}, {"", true}, {"féminin", false}, {"Autre", false}, {3, false}},
                "sex");
    expectCases(oneOf("Catégorie", {"Autre"}, false), {{"", false}, {"Autre", true}}, "closed list without empty");
}

TEST(ArgRules, TextsAreCountedInCharactersAndRefusalsRepeatLittle) {
    const ArgRule name = text("Nom", kNameLength);
    expectCases(name, {{std::string(200, 'a'), true}, {std::string(201, 'a'), false}}, "name");
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "é";
    EXPECT_EQ(name(accented), "");  // 400 bytes, 200 characters
    EXPECT_EQ(name(std::string(100000, 'a')), "Nom : le texte dépasse 200 caractères.");

    const std::string shown = quotedInput(std::string(100000, 'x'));
    EXPECT_EQ(characterCount(shown), 80u + 5u);  // « … » and two blanks around 80 characters
    EXPECT_LT(oneOf("Sexe", {"F"})(std::string(100000, 'x')).size(), 300u);
    EXPECT_EQ(quotedInput("court"), "« court »");
}

TEST(ArgRules, EmailAddressesAreCheckedInOnePass) {
    expectCases(email("E-mail"),
                {{"ecole@exemple.mg", true}, {"a.b+c@sous.domaine.mg", true}, {"", true},
                 {"ecole", false}, {"@exemple.mg", false}, {"a@-b.mg", false}, {"a@b..mg", false}, {"a b@c.mg", false},
                 {"a@" + std::string(64, 'b'), false}, {std::string(250, 'a') + "@b.mg", false}},
                "email");
    // A pasted text of a megabyte is refused at once, whatever its shape.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(isEmailAddress(std::string(1 << 20, 'a') + "@b.mg"));
    EXPECT_FALSE(isEmailAddress("a@" + std::string(1 << 20, 'b')));
    EXPECT_FALSE(email("E-mail")(std::string(30000, 'a')).empty());
    // Quadratic work on 2^20 characters would take about 10^12 steps and overrun this limit, while
    // a single pass stays far below it even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ArgRules, FormsAndListsCheckEachField) {
    const ArgRule lines = each(fields({{"amount", money("Montant", true)}}));
    // Inside Json::array a braced list of key and value pairs becomes an object, so the rule
    // passes two forms to fields, which hands their amounts to money.
    EXPECT_EQ(lines(Json::array({{{"amount", 100}}, {{"amount", 200}}})), "");
    EXPECT_NE(lines(Json::array({{{"amount", 100}}, {{"amount", 1e300}}})), "");
    // A field the form does not list is still held to the general text length.
    EXPECT_NE(lines(Json::array({{{"amount", 100}, {"note", std::string(20000, 'n')}}})), "");
    EXPECT_NE(anyTexts()(Json{{"deep", Json::array({std::string(kNoteLength + 1, 'x')})}}), "");
    EXPECT_EQ(anyTexts()(Json{{"deep", Json::array({std::string(kNoteLength, 'x')})}}), "");
}

// Each bound with the last value that fits and the first that does not.
TEST(ArgRules, EveryBoundFitsOnItsSideOnly) {
    // 2000 is divisible by 400 and keeps its 29 February; 1900 is divisible by 100 but not by 400
    // and has none.
    expectCases(date("Date"),
                {{"2026-12-31", true}, {"2026-12-32", false}, {"2026-01-01", true}, {"2026-01-00", false},
                 {"2026-04-30", true}, {"2026-04-31", false}, {"2000-02-29", true}, {"1900-02-29", false},
                 {"2024-02-29", true}, {"2024-02-30", false}},
                "date bounds");
    expectCases(month("Mois"), {{"2026-12", true}, {"2026-13", false}, {"2026-01", true}, {"2026-00", false}},
                "month bounds");
    expectCases(money("Montant"), {{0, true}, {-1, false}, {kMaxAriary, true}, {kMaxAriary + 1, false}}, "money bounds");
    expectCases(money("Montant", true), {{1, true}, {0, false}}, "money above zero");
    expectCases(count("Absences", 0, 366), {{0, true}, {-1, false}, {366, true}, {367, false}}, "count bounds");
    expectCases(percent("Taux"), {{100, true}, {100.5, false}, {0, true}, {-0.5, false}}, "percent bounds");
    expectCases(notNegative("Minimum"), {{0, true}, {-0.5, false}, {kMaxAriary, true}, {kMaxAriary + 1, false}},
                "not negative bounds");
    expectCases(text("Nom", kNameLength), {{std::string(kNameLength, 'a'), true}, {std::string(kNameLength + 1, 'a'), false}},
                "name length");
    expectCases(text("Note", kNoteLength), {{std::string(kNoteLength, 'a'), true}, {std::string(kNoteLength + 1, 'a'), false}},
                "note length");
    expectCases(anyTexts(), {{std::string(kNoteLength, 'a'), true}, {std::string(kNoteLength + 1, 'a'), false}},
                "any text length");
    const std::string domain = "@exemple.mg";
    // The domain has 11 characters with its @, so 254 - 11 = 243 letters fit before it and 244
    // make 255. No shorter limit applies to the part before the @.
    expectCases(email("E-mail"),
                {{std::string(kEmailLength - domain.size(), 'a') + domain, true},
                 {std::string(kEmailLength + 1 - domain.size(), 'a') + domain, false},
                 {"a@" + std::string(63, 'b') + ".mg", true}, {"a@" + std::string(64, 'b') + ".mg", false}},
                "email bounds");
}

// A list of forms whose elements are no forms: their texts are held to the general length all the same.
TEST(ArgRules, AListOfFormsHoldsTheTextsOfElementsThatAreNoForms) {
    const ArgRule lines = each(fields({{"amount", money("Montant", true)}}));
    EXPECT_NE(lines(Json::array({std::string(kNoteLength + 1, 'x')})), "");
    EXPECT_EQ(lines(Json::array({std::string(kNoteLength, 'x'), 12, nullptr})), "");
    // With no field listed and an array in place of the object, the general length still applies.
    EXPECT_NE(fields({})(Json::array({std::string(kNoteLength + 1, 'x')})), "");
}

// A name is one line of visible text: controls and the characters that reorder or hide text are
// refused between its surrounding blanks (which the commands trim); longer texts keep their lines.
TEST(ArgRules, NamesRefuseControlsAndHiddenDirectionMarks) {
    const ArgRule name = text("Nom", kNameLength);
    // The newline of " Rakoto\n" is a surrounding blank and passes, while the one inside
    // "Ra\nkoto" does not. The NUL row needs its explicit length of 6, because a plain literal
    // would end at the NUL. U+0085 takes two bytes in UTF-8, so the rule has to look at code
    // points.
    expectCases(name,
                {{"Rakoto Jean", true}, {"Ny Aina-Fitiavana d’Ambohimanga", true}, {"Ñandú Œuvre", true},
                 {" Rakoto\n", true}, {"\t", true}, {"", true}, {nullptr, true},
                 {"Ra\tkoto", false}, {"Ra\nkoto", false}, {std::string("ad\0min", 6), false}, {"ad\x1bmin", false},
                 {"ad\x7fmin", false}, {"ad\u0085min", false},
                 {"admin\u202Enigol", false}, {"ad\u202Amin", false}, {"ad\u2066min\u2069", false},
                 {"ad\u200Emin", false}, {"ad\u200Fmin", false}, {"ad\u061Cmin", false},
                 {"ad\u200Bmin", false}, {"ad\u200Dmin", false}, {"ad\u2060min", false}, {"ad\uFEFFmin", false}},
                "name");
    // U+202E makes what follows print from right to left, so this name would show as adminlogin.
    EXPECT_EQ(name("admin\u202Enigol"),
              "Nom : retirez les caractères invisibles ou de contrôle (retour à la ligne, tabulation, marque de sens "
              "d’écriture).");
    // The limit given decides: above kNameLength a text may hold line breaks and tabs.
    expectCases(text("Notes", kNoteLength), {{"Ligne 1\nLigne 2\tfin", true}}, "note");
    EXPECT_EQ(text("Nom", kNameLength)(std::string(201, 'R')), "Nom : le texte dépasse 200 caractères.");
}

TEST(ArgRules, EveryTextIsComposedThenLosesItsNulCharacters) {
    // The accent of the name is a separate U+0301 after the e, which makes 7 bytes against 6 once
    // composed. The note is 16 bytes with its NUL, which the explicit length keeps.
    Json args = {{"name", "Rene\u0301e"},
                 {"note", std::string("ligne\0 1\nligne\t2", 16)},
                 {"lines", Json::array({Json{{"label", "Fe\u0301vrier"}}, 12, nullptr, true})},
                 {"already", "Élève"}};
    composeTexts(args);
    EXPECT_EQ(args["note"].get<std::string>().size(), 16u) << "the rules still see the NUL";
    dropNulCharacters(args);
    EXPECT_EQ(args["name"], "Renée");
    EXPECT_EQ(args["name"].get<std::string>().size(), std::string("Renée").size());
    EXPECT_EQ(args["note"], "ligne 1\nligne\t2");
    EXPECT_EQ(args["lines"], Json::array({Json{{"label", "Février"}}, 12, nullptr, true}));
    EXPECT_EQ(args["already"], "Élève");
}

}  // namespace
}  // namespace tavelune::shell::rule
