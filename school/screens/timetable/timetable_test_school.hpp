#pragma once
// The school the timetable tests work on: an open year with two classes, their subjects, teachers
// and assignments, an activity, and a second year.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "school/documents/pdf_probe_test_support.hpp"
#include "school/screens/timetable/timetable.hpp"
#include "school/screens/years/screen_test_env.hpp"

namespace tavelune::school::testing {

using shell::Json;

struct TimetableSchool : ::testing::Test, tavelune::testing::DocumentCommands {
    std::int64_t year = 0;       // 2025–2026, open and active
    std::int64_t otherYear = 0;  // 2024–2025, open
    std::int64_t classA = 0, classB = 0, oldClass = 0;  // 6e A and 5e B of `year`, CM2 of `otherYear`
    std::int64_t maths = 0, french = 0, oldMaths = 0;   // subjects of `year` (both in 6e A, maths in 5e B) and of `otherYear`
    std::int64_t rabe = 0, zafy = 0, andry = 0;         // active, active, archived
    std::int64_t chess = 0, oldChoir = 0;               // activities of `year` and of `otherYear`


    void SetUp() override {
        registerTimetableCommands(table);
        signInAs("secretaire");
        year = school.year("2025–2026", "2025-09-01", "2026-07-15", YearState::Active);
        otherYear =
            school.year("2024–2025", "2024-09-01", "2025-07-15");
        classA = school.classIn(year, "6e A");
        classB = school.classIn(year, "5e B");
        oldClass = school.classIn(otherYear, "CM2");
        maths = addSubject(year, "Mathématiques", {classA, classB});
        french = addSubject(year, "Français", {classA});
        oldMaths = addSubject(otherYear, "Mathématiques", {oldClass});
        rabe = addTeacher("P-1", "Rabe", "Hery", 1);
        zafy = addTeacher("P-2", "Zafy", "Mamy", 1);
        andry = addTeacher("P-3", "Andry", "Lova", 0);
        assign(rabe, classA, maths);
        assign(rabe, classB, maths);
        assign(zafy, classA, french);
        assign(andry, classA, french);
        chess = insert("INSERT INTO activities (academic_year_id,name) VALUES ($1,'Échecs')", Json::array({year}));
        oldChoir = insert("INSERT INTO activities (academic_year_id,name) VALUES ($1,'Chorale')", Json::array({otherYear}));
    }

    std::int64_t addSubject(std::int64_t inYear, const std::string& name, const std::vector<std::int64_t>& classes) {
        return school.subject(inYear, name, 1, classes);
    }
    std::int64_t addTeacher(const std::string& number, const std::string& last, const std::string& first, int active) {
        return school.teacher(number, last, first, {{"active", active}, {"base_salary", 450000}});
    }
    void assign(std::int64_t teacher, std::int64_t classId, std::int64_t subject, std::int64_t inYear = 0) {
        insert("INSERT INTO teacher_assignments (academic_year_id,teacher_id,class_id,subject_id) VALUES ($1,$2,$3,$4)",
               Json::array({inYear ? inYear : year, teacher, classId, subject}));
    }

    // The slot form as the page sends it: a course of maths by Rabe in 6e A, Monday 08:00–09:00.
    Json course(Json changes = Json::object()) const {
        Json form = {{"yearId", year},     {"day_of_week", 1},   {"start_time", "08:00"}, {"end_time", "09:00"},
                     {"entry_type", "course"}, {"class_id", classA}, {"subject_id", maths},   {"teacher_id", rabe},
                     {"activity_id", nullptr}, {"title", ""},        {"location", ""},        {"notes", ""}};
        form.update(changes);
        return form;
    }
    // An activity slot of chess, common to several classes, without supervisor.
    Json activity(Json changes = Json::object()) const {
        Json form = course({{"entry_type", "activity"}, {"class_id", nullptr}, {"subject_id", nullptr},
                            {"teacher_id", nullptr}, {"activity_id", chess}});
        form.update(changes);
        return form;
    }
    static Json withChanges(Json form, const Json& changes) {
        form.update(changes);
        return form;
    }
    std::int64_t save(const Json& form) { return ok("timetable.save", form)["id"].get<std::int64_t>(); }

    shell::Outcome print(Json args) { return documentDispatcher.runNow(*table.find("timetable.print"), args); }
    // Prints to a file and reads it back.
    std::unique_ptr<pdf::testing::PdfFile> printed(Json args) {
        return savedPdf("emploi.pdf", [&] { return print(std::move(args)); });
    }
};

}  // namespace tavelune::school::testing
