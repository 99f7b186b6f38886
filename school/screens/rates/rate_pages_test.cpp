/*
 * Checks the page readers on small HTML texts, without network or database. The first tests cover
 * the text cleaning and the date and digit helpers, the later ones the two parsers built on them.
 * The sample pages carry decoys and varied spellings, so a pattern made looser or stricter is
 * likely to show here. Failures are compared by their full message.
 */
#include "school/screens/rates/rate_pages.hpp"

#include <gtest/gtest.h>

#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

// Written out again rather than shared with the parser, so that a changed message makes a test
// fail.
constexpr const char* kCnapsUnrecognised = "La page officielle CNaPS est accessible, mais son format n’a pas été reconnu.";
constexpr const char* kOstieUnrecognised = "La page officielle OSTIE est accessible, mais son format n’a pas été reconnu.";

// A small page shaped like the fund's history of the minimum wage.
std::string cnapsPage(const std::string& wageLine, const std::string& dateLine) {
    // Holds two decoys. The script has a date of effect, 01/01/1999, ahead of the real one, and
    // would win as the first match if scripts counted as text. The last paragraph gives the
    // agricultural wage, which must not be read as the non-agricultural one.
    return "<!DOCTYPE html><html><head><title>Historique SME</title>\n"
           "<style>.sme { color: red; }</style>\n<script type=\"text/javascript\">var note = 'Date d’effet : 01/01/1999';</script>"
           "</head><body><h1>Historique du SME</h1>\n<table><tr><td>" +
           wageLine + "</td></tr>\n<tr><td>" + dateLine +
           "</td></tr></table>\n<p>Régime agricole : 190 000 Ar</p></body></html>";
}

// A small page shaped like the organisation's article on the occupational health service.
std::string ostiePage(const std::string& body) {
    return "<html><body><article><h2>Service médical inter-entreprises</h2>\n<p>" + body + "</p></article></body></html>";
}

// Gives back the message of an AppError. The text for a call that succeeds equals no expected
// message, so such a call fails the comparison; an exception of another type passes through and
// fails the test.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(RatePagesTest, HtmlToTextKeepsTheVisibleTextInOneLine) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Blanks at the ends are expected, since "<p>" and "</p>" each leave one and the text is not
    // trimmed. The script with "<b>" inside shows why elements go before tags: with tags removed
    // first, "var x = '" would remain. The long entity case mixes capitals and small letters, and
    // "&EACUTE;" still gives a small "é".
    const Case cases[] = {
        {"<p>Bonjour</p>", " Bonjour "},
        {"a<SCRIPT>\nvar x = '<b>';\n</Script>b", "a b"},
        {"a<style media=\"print\">\np { x: 1 }\n</STYLE>b", "a b"},
        {"a<script>one</script>b<script>two</script>c", "a b c"},
        {"a<scripted>b", "a b"},                      // an unclosed script is only a tag
        {"a<script>never closed", "a never closed"},  // the same
        {"1 <> 2", "1 <> 2"},                         // "<>" is no tag
        {"x < y", "x < y"},
        {"<a\nhref=\"/\">lien</a>", " lien "},
        {"R&eacute;gime&nbsp;:&#160;1&NBSP;2 d&apos;effet d&#39;effet R&EACUTE;", "Régime : 1 2 d'effet d'effet Ré"},
        {"&amp; &lt; &ecirc;", "&amp; &lt; &ecirc;"},  // no other entity is decoded
        {"  a \t\r\n b  ", " a b "},
        {"200\u00a0000\u202f000\u2009Ar", "200 000 000 Ar"},  // the Unicode spaces count as blanks
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(htmlToText(c.html), c.text) << c.html;
}

TEST(RatePagesTest, FrenchDatesAndDigitRunsReadTheFirstOccurrence) {
    // The second date is ignored: the search stops at the first.
    EXPECT_EQ(frenchDateToIso("du 01/03/2026 au 31/12/2026"), "2026-03-01");
    EXPECT_EQ(frenchDateToIso("99/99/2026"), "2026-99-99");  // not range-checked
    EXPECT_EQ(frenchDateToIso("1/03/2026"), "");
    EXPECT_EQ(frenchDateToIso("01-03-2026"), "");
    EXPECT_EQ(frenchDateToIso(""), "");

    EXPECT_EQ(digitsOnlyNumber("200 000"), 200000);
    EXPECT_EQ(digitsOnlyNumber("262.680"), 262680);
    EXPECT_EQ(digitsOnlyNumber("262 680,50"), 26268050);  // the decimals join the whole part
    // Separators alone count as no digits, the same as empty text.
    EXPECT_EQ(digitsOnlyNumber(" ., "), 0);
    EXPECT_EQ(digitsOnlyNumber(""), 0);
}

TEST(RatePagesTest, CnapsPageGivesTheDateOfEffectAndEightTimesTheWage) {
    const std::string wage = "<strong>Régime non agricole</strong> : <span>200 000</span> Ar";
    // Three spellings of one date: a typographic apostrophe with a tag before the date, a straight
    // one with no blank before the colon, and capitals with an entity. The wage has tags around
    // its label and its figure as well.
    for (const char* dateLine : {"Date d’effet : <b>01/03/2026</b>", "Date d'effet: 01/03/2026", "DATE D&#39;EFFET :01/03/2026"}) {
        const CnapsPageRates rates = parseCnapsPage(cnapsPage(wage, dateLine));
        EXPECT_EQ(rates.effective_date, "2026-03-01") << dateLine;
        EXPECT_EQ(rates.contribution_ceiling, 1600000) << dateLine;
    }
    // Thousands written with dots or no-break spaces, the first of several wages, and the date before the wage.
    const CnapsPageRates dotted = parseCnapsPage(cnapsPage("Date d’effet : 15/06/2025",
                                                           "R&eacute;gime non agricole&nbsp;: 262.680 Ar ; "
                                                           "Régime non agricole : 250 000 Ar"));
    // The lines are passed in reverse order, date first, which shows that the two searches do not
    // depend on each other. The ceiling comes from 262 680 × 8; the second wage, 250 000, would
    // have given 2 000 000.
    EXPECT_EQ(dotted.effective_date, "2025-06-15");
    EXPECT_EQ(dotted.contribution_ceiling, 2101440);
    EXPECT_EQ(parseCnapsPage(cnapsPage("Régime non agricole : 200\u202f000 ar", "Date d’effet : 01/03/2026")).contribution_ceiling,
              1600000);
}

TEST(RatePagesTest, CnapsPageWithoutItsWageOrItsDateIsNotRecognised) {
    // The other line of the pair is valid in the first four cases, so a single missing value is
    // enough to refuse the page. "0 Ar" does match the pattern and is refused afterwards, for its
    // value.
    const char* cases[][2] = {
        {"Régime non agricole : 200 000 Ar", "Date de publication : 01/03/2026"},  // no date of effect
        {"Régime non agricole : 0 Ar", "Date d’effet : 01/03/2026"},              // a wage of 0
        {"Régime non agricole : 200 000 MGA", "Date d’effet : 01/03/2026"},       // no "Ar" after the wage
        {"Régime non agricole : 200 000 Ar", "Date d’effet : 1er mars 2026"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { parseCnapsPage(cnapsPage(c[0], c[1])); }), kCnapsUnrecognised) << c[0] << " / " << c[1];
    }
    // Only the script mentions a date of effect: a script is not text.
    EXPECT_EQ(failureOf([&] { parseCnapsPage(cnapsPage("Régime non agricole : 200 000 Ar", "")); }), kCnapsUnrecognised);
}

TEST(RatePagesTest, OstiePageGivesBothSharesWithADecimalComma) {
    // A semicolon separates the two halves, and "1,5 % est" is not followed by "pris", so the
    // employer's pattern passes over it and finds the 5.
    const OstiePageRates rates = parseOstiePage(ostiePage(
        "L’adhésion donne lieu à une cotisation dont 1,5 % est à la charge des <em>travailleurs</em>, "
        "sur leur salaire brut; 5 % sont pris en charge par l’employeur."));
    EXPECT_EQ(rates.ostie_employee, 1.5);
    EXPECT_EQ(rates.ostie_employer, 5);

    // No blank before the first "%", capitals in "EST PRIS", the singular verb and an encoded
    // apostrophe must all be accepted.
    const OstiePageRates singular =
        parseOstiePage(ostiePage("Cotisation dont 1% retenu aux travailleurs; 5,25 % EST PRIS par l&apos;employeur"));
    EXPECT_EQ(singular.ostie_employee, 1);
    EXPECT_EQ(singular.ostie_employer, 5.25);
}

TEST(RatePagesTest, OstieSharesMustStandWithinOneSentence) {
    // A valid employer's sentence is added to each text below, so the refusal can come from the
    // employee's share alone.
    const std::string employer = " 5 % sont pris en charge par l’employeur.";
    const char* unrecognised[] = {
        "cotisation dont 1 % à la charge de l'entreprise. Les travailleurs paient le reste.",  // a full stop between
        "cotisation dont 1 % à la charge des salariés.",                                      // never "travailleurs"
        "cotisation dont 1.5.2 % à la charge des travailleurs",                                // no number
    };
    for (const char* employee : unrecognised) {
        EXPECT_EQ(failureOf([&] { parseOstiePage(ostiePage(employee + employer)); }), kOstieUnrecognised) << employee;
    }
    // Here the employer's share is the missing one: "5 %" stands after "employeur" and no "pris"
    // follows it.
    EXPECT_EQ(failureOf([&] { parseOstiePage(ostiePage("cotisation dont 1 % des travailleurs; l’employeur paie 5 %.")); }),
              kOstieUnrecognised);

    // At most 180 characters (not bytes) between the share and "travailleurs".
    auto gap = [](std::size_t n) {
        std::string text;
        // "é" takes two bytes in UTF-8, so 180 of them are 360 bytes: a limit counted in bytes
        // would refuse the text that must pass.
        for (std::size_t i = 0; i < n; ++i) text += "é";
        return text;
    };
    EXPECT_EQ(parseOstiePage(ostiePage("cotisation dont 1 %" + gap(180) + "travailleurs;" + employer)).ostie_employee, 1);
    EXPECT_EQ(failureOf([&] { parseOstiePage(ostiePage("cotisation dont 1 %" + gap(181) + "travailleurs;" + employer)); }),
              kOstieUnrecognised);
}

}  // namespace
}  // namespace tavelune::school
