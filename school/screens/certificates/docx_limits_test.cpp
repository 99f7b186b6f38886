#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "school/screens/certificates/docx_test_support.hpp"
#include "school/screens/certificates/docx_text.hpp"
#include "school/screens/certificates/template_file.hpp"
#include "shell/arg_rules.hpp"
#include "storage/errors.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::school {
namespace {

using testing::docx;
using testing::paragraph;

std::string refusalOf(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    try {
        readTemplateFile(fileName, bytes);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(read)";
}

TEST(DocxLimits, LineBreakStartsWithoutAClosingBracketStayAsText) {
    // "<w:br" with no ">" anywhere after it: each one is kept as written, the text read once.
    std::string repeated;
    for (int i = 0; i < 20000; ++i) repeated += "<w:br";
    EXPECT_EQ(docxXmlToText("<w:p>avant</w:p>" + repeated), "avant\n" + repeated);
    // One that a later ">" closes without "/" stays too; a self-closing one is a line feed.
    EXPECT_EQ(docxXmlToText("a<w:br x<w:br/>b<w:br>c"), "a\nbc");
    EXPECT_EQ(docxXmlToText("<w:br"), "<w:br");
}

TEST(DocxLimits, AnImportedTextLongerThanACertificateBodyIsRefused) {
    tavelune::testing::TempDir dir;
    const std::size_t limit = shell::rule::kBodyLength;
    EXPECT_EQ(readTemplateFile("juste.docx", docx(dir.path(), paragraph(std::string(limit, 'a')))).size(), limit);
    EXPECT_EQ(refusalOf("long.docx", docx(dir.path(), paragraph(std::string(limit + 1, 'a')))), kTemplateTextTooLong);
    // Characters, not bytes: 100 000 accented letters fit.
    std::string accents;
    for (std::size_t i = 0; i < limit; ++i) accents += "é";
    EXPECT_EQ(refusalOf("accents.txt", {accents.begin(), accents.end()}), "(read)");
    accents += "é";
    EXPECT_EQ(refusalOf("accents.txt", {accents.begin(), accents.end()}), kTemplateTextTooLong);
    // Twenty megabytes of ordinary text, packed small, are refused rather than stored.
    std::string body;
    for (int i = 0; i < 20000; ++i) body += paragraph(std::string(1000, 'x'));
    EXPECT_EQ(refusalOf("enorme.docx", docx(dir.path(), body)), kTemplateTextTooLong);
}

}  // namespace
}  // namespace tavelune::school
