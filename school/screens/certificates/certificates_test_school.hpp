#pragma once
// The school the certificate tests work on: an open active year with two pupils in two classes,
// a pupil of another year, and a save dialog that answers the path the test gives it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/screens/certificates/certificates.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school::testing {

using shell::Json;

struct CertificateSchool : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0, otherYear = 0;
    std::int64_t aina = 0, bema = 0, oldPupil = 0;  // enrolments: 6e A, 5e B of `year`; CM2 of `otherYear`


    void SetUp() override {
        registerCertificatesCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear =
            school.year("2024–2025", "2024-09-01", "2025-07-15");
        const std::int64_t sixth = school.classIn(year, "6e A", "Salle 3");
        const std::int64_t fifth = school.classIn(year, "5e B", "");
        const std::int64_t old = school.classIn(otherYear, "CM2", "");
        aina = school.enrol(year, sixth, addPupil("MAT 2025/014", "Rakoto", "Aina", "2014-03-01", "Antsirabe"), "2025-09-08");
        bema = school.enrol(year, fifth, addPupil("E-02", "Andria", "Bema", "", ""), "2025-09-10");
        oldPupil = school.enrol(otherYear, old, addPupil("E-03", "Zafy", "Lova", "", ""), "2024-09-09");
    }

    std::int64_t addPupil(const std::string& number, const std::string& last, const std::string& first,
                          const std::string& birth, const std::string& place) {
        return school.pupil(number, last, first, {{"birth_date", birth}, {"birth_place", place}});
    }
    std::int64_t addTemplate(const std::string& name, const std::string& title, const std::string& body) {
        return insert("INSERT INTO certificate_templates (name,title,body) VALUES ($1,$2,$3)", Json::array({name, title, body}));
    }

    // The issue arguments as the page sends them: the seeded template for Aina, issued on 30 June 2026.
    Json issue(Json changes = Json::object()) const {
        Json args = {{"yearId", year}, {"enrollmentId", aina}, {"templateId", 1}, {"issueDate", "2026-06-30"},
                     {"certificateNumber", ""}};
        args.update(changes);
        return args;
    }
    shell::Outcome print(const Json& args) { return documentDispatcher.runNow(*table.find("certificates.issue"), args); }
    std::string printRefusal(const Json& args) {
        const shell::Outcome outcome = print(args);
        EXPECT_FALSE(outcome.ok);
        return outcome.error;
    }
    // Issues to a file and reads it back.
    std::unique_ptr<pdf::testing::PdfFile> printed(const Json& args) {
        return savedPdf("certificat.pdf", [&] { return print(args); });
    }
};

}  // namespace tavelune::school::testing
