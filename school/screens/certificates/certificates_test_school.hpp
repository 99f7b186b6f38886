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

class CertificateSaveDialog final : public shell::Dialogs {
public:
    std::optional<std::filesystem::path> answer;  // nothing: cancelled
    std::string defaultName;
    int calls = 0;

    std::optional<std::filesystem::path> saveFile(const std::string&, const std::string& name,
                                                  const std::vector<shell::FileFilter>&) override {
        ++calls;
        defaultName = name;
        return answer;
    }
    std::optional<std::filesystem::path> openFile(const std::string&, const std::vector<shell::FileFilter>&) override {
        return std::nullopt;
    }
};

struct CertificateSchool : ::testing::Test, tavelune::testing::ScreenCommands {
    std::int64_t year = 0, otherYear = 0;
    std::int64_t aina = 0, bema = 0, oldPupil = 0;  // enrolments: 6e A, 5e B of `year`; CM2 of `otherYear`

    CertificateSaveDialog saveDialog;
    shell::CommandEnv printEnv{*db, session, saveDialog, http, dir.path(), [] {}};
    shell::Dispatcher printDispatcher{table, printEnv, workers, [](std::function<void()> work) { work(); }};

    void SetUp() override {
        registerCertificatesCommands(table);
        signInAs("secretaire");
        year = insert(
            "INSERT INTO academic_years (label,start_date,end_date,is_active) VALUES ('2025–2026','2025-09-01','2026-07-15',1)");
        otherYear =
            insert("INSERT INTO academic_years (label,start_date,end_date) VALUES ('2024–2025','2024-09-01','2025-07-15')");
        const std::int64_t sixth = addClass(year, "6e A", "Salle 3");
        const std::int64_t fifth = addClass(year, "5e B", "");
        const std::int64_t old = addClass(otherYear, "CM2", "");
        aina = enrol(year, sixth, addPupil("MAT 2025/014", "Rakoto", "Aina", "2014-03-01", "Antsirabe"), "2025-09-08");
        bema = enrol(year, fifth, addPupil("E-02", "Andria", "Bema", "", ""), "2025-09-10");
        oldPupil = enrol(otherYear, old, addPupil("E-03", "Zafy", "Lova", "", ""), "2024-09-09");
    }

    std::int64_t addClass(std::int64_t inYear, const std::string& name, const std::string& room) {
        return insert("INSERT INTO classes (academic_year_id,name,room) VALUES ($1,$2,$3)", Json::array({inYear, name, room}));
    }
    std::int64_t addPupil(const std::string& number, const std::string& last, const std::string& first,
                          const std::string& birth, const std::string& place) {
        return insert("INSERT INTO students (registration_number,last_name,first_name,birth_date,birth_place) "
                      "VALUES ($1,$2,$3,$4,$5)",
                      Json::array({number, last, first, birth, place}));
    }
    std::int64_t enrol(std::int64_t inYear, std::int64_t classId, std::int64_t student, const std::string& date) {
        return insert("INSERT INTO enrollments (academic_year_id,student_id,class_id,enrollment_date) VALUES ($1,$2,$3,$4)",
                      Json::array({inYear, student, classId, date}));
    }
    void closeYear(std::int64_t id) {
        insert("UPDATE academic_years SET status='closed',is_active=0 WHERE id=$1", Json::array({id}));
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
    shell::Outcome print(const Json& args) { return printDispatcher.runNow(*table.find("certificates.issue"), args); }
    std::string printRefusal(const Json& args) {
        const shell::Outcome outcome = print(args);
        EXPECT_FALSE(outcome.ok);
        return outcome.error;
    }
    // Issues to a file and reads it back.
    std::unique_ptr<pdf::testing::PdfFile> printed(const Json& args) {
        const std::filesystem::path file = dir / "certificat.pdf";
        std::filesystem::remove(file);
        saveDialog.answer = file;
        const shell::Outcome outcome = print(args);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.value, true);
        std::ifstream in(file, std::ios::binary);
        return std::make_unique<pdf::testing::PdfFile>(
            std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
};

}  // namespace tavelune::school::testing
