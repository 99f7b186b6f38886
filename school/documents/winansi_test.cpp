#include "school/documents/winansi.hpp"

#include <gtest/gtest.h>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/documents/pdf_writer.hpp"

namespace tavelune::school::pdf {
namespace {

TEST(WinAnsi, ConvertsFrenchTextAndMarksWhatItLacks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plain ASCII 123", "Plain ASCII 123"},
        {"Élève à l’école",
         "\xC9l\xE8ve \xE0 l\x92\xE9"
         "cole"},
        {"— – … · ° € « » Œ œ", "\x97 \x96 \x85 \xB7 \xB0 \x80 \xAB \xBB \x8C \x9C"},
        {"ÀÂÇÈÉÊËÎÏÔÙÛÜŸ", "\xC0\xC2\xC7\xC8\xC9\xCA\xCB\xCE\xCF\xD4\xD9\xDB\xDC\x9F"},
        {"1\u202F500 2\u00A0000",
         "1\xA0"
         "500 2\xA0"
         "000"},                                 // both no-break spaces
        {"a ≥ b ✓ ā 😀 z", "a ? b ? ? ? z"},      // one "?" per missing character
        {"Rene\u0301e c\u0327a E\u0300", "Ren\xE9"
                                            "e \xE7"
                                            "a \xC8"},  // a letter and its combining accent: one letter
        {"q\u0301", "q?"},                               // no such letter in Windows-1252
        {"bad \xFF\xFE bytes", "bad ?? bytes"},  // not UTF-8
        {"cut \xC3", "cut ?"},                   // sequence cut at the end
        {"overlong \xC0\xAF", "overlong ??"},
        {"", ""},
    };
    for (const auto& [utf8, expected] : cases) EXPECT_EQ(toWinAnsi(utf8), expected) << utf8;
}

TEST(WinAnsi, ConvertsBackToUtf8) {
    const std::string text = "Élève — reçu n° 12 … l’école · 15 €";
    EXPECT_EQ(fromWinAnsi(toWinAnsi(text)), text);
    EXPECT_EQ(fromWinAnsi("\x81"), "?");  // undefined in Windows-1252
    // Long texts go through in pieces.
    std::string longText;
    for (int i = 0; i < 2000; ++i) longText += "é’";
    EXPECT_EQ(toWinAnsi(longText).size(), 4000u);
    EXPECT_EQ(fromWinAnsi(toWinAnsi(longText)), longText);
}

// Texts stored by older versions may hold a letter and its combining accent: the PDF prints the
// letter, measured as the letter.
TEST(WinAnsi, DecomposedAccentsPrintAsLettersInAPdf) {
    PdfWriter doc;
    doc.setFontSize(11);
    const std::string decomposed = "RAKOTOARIMANANA Rene\u0301e Fanomezantsoa, ne\u0301e a\u0300 Toamasina";
    doc.text(decomposed, 14, 30);
    EXPECT_DOUBLE_EQ(doc.textWidth(decomposed),
                     doc.textWidth("RAKOTOARIMANANA Renée Fanomezantsoa, née à Toamasina"));
    const std::string text = testing::PdfFile(doc.output()).text();
    EXPECT_NE(text.find("RAKOTOARIMANANA Renée Fanomezantsoa, née à Toamasina"), std::string::npos) << text;
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

}  // namespace
}  // namespace tavelune::school::pdf
