#pragma once
// What the pupil documents' tests share: a real database with one year, its classes and pupils,
// a save dialog that answers a file of the temporary folder, and the commands run as the page
// runs them; every written document is read back with poppler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/screens/students/documents/pupil_documents.hpp"
#include "school/documents/save_dialog_test_support.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school::testing {

using shell::Json;
using pdf::testing::PdfFile;

struct PupilDocuments : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0;       // 2025-2026, ends 2026-07-15
    std::int64_t otherYear = 0;  // 2024-2025
    std::int64_t classA = 0;     // 6e A of `year`, room "Salle 3"
    std::int64_t classB = 0;     // 5e A of `year`
    std::int64_t oldClass = 0;   // CM2 of `otherYear`


    void SetUp() override {
        registerPupilDocumentCommands(table);
        signInAs("secretaire");
        year = school.year("2025-2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear = school.year("2024-2025", "2024-09-01", "2025-07-15");
        classA = school.classIn(year, "6e A", "Salle 3");
        classB = school.classIn(year, "5e A");
        oldClass = school.classIn(otherYear, "CM2");
    }
    // Enrols a new pupil; `fields` are further students columns. Answers the enrolment id.
    std::int64_t enrol(std::int64_t classId, const std::string& number, const std::string& last, const std::string& first,
                       Json fields = Json::object(), std::int64_t inYear = 0) {
        const Json more = fields.is_object() ? fields : Json::object();
        return school.enrol(inYear ? inYear : year, classId, school.pupil(number, last, first, more));
    }
    void addRule(const std::string& title, const std::string& content, int order) {
        insert("INSERT INTO school_discipline_sections (title,content,sort_order) VALUES ($1,$2,$3)",
               Json::array({title, content, order}));
    }

    // Runs a document command as the page does (argument check, session, handler).
    shell::Outcome run(const std::string& name, const Json& args) { return callDocument(name, args); }
    // The refusal of a document that must fail: no dialog opens.
    std::string refused(const std::string& name, const Json& args) {
        saveDialog.calls = 0;
        const shell::Outcome outcome = run(name, args);
        EXPECT_FALSE(outcome.ok) << name << " " << args.dump();
        EXPECT_EQ(saveDialog.calls, 0) << "the save dialog opened";
        return outcome.error;
    }
    // Saves the document to a file and reads it back.
    std::unique_ptr<PdfFile> printed(const std::string& name, const Json& args) {
        return savedPdf("document.pdf", [&] { return run(name, args); });
    }

    // "Pages: n" of pdfinfo.
    static int pageCount(const PdfFile& pdf) {
        for (const auto& row : pdf::testing::rowsOf(pdf.info()))
            if (row.size() == 2 && row[0] == "Pages:") return std::stoi(row[1]);
        return 0;
    }
    // Every page is A4 portrait.
    static void expectA4Pages(const PdfFile& pdf) {
        const int pages = pageCount(pdf);
        const std::string sizes = pdf.info("-f 1 -l " + std::to_string(pages));
        EXPECT_EQ(pdf::testing::countOf(sizes, "595.28 x 841.89 pts (A4)"), pages) << sizes;
    }
    // Each page carries "Page k / N".
    static void expectPageNumbers(const PdfFile& pdf) {
        const int pages = pageCount(pdf);
        for (int k = 1; k <= pages; ++k)
            EXPECT_NE(pdf.pageText(k).find("Page " + std::to_string(k) + " / " + std::to_string(pages)), std::string::npos)
                << "page " << k;
    }
    // Distinct images in the file (pdfimages lists one line per drawing, after two lines of head).
    static int imageLines(const PdfFile& pdf) { return static_cast<int>(pdf::testing::rowsOf(pdf.images()).size()) - 2; }
};

}  // namespace tavelune::school::testing
