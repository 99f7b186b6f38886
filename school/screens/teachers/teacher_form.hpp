#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelune::school {

// A teacher form as the page sends it, checked field by field. Texts stay as typed (not trimmed).
struct TeacherForm {
    nlohmann::json id;      // null for a new teacher
    nlohmann::json yearId;  // the viewed year, null when none
    std::string employeeNumber;
    std::string lastName;
    std::string firstName;
    std::string phone;
    std::string email;
    std::string specialty;
    std::string hireDate;  // ISO date or empty
    double baseSalary = 0;
    std::int64_t dependents = 0;
    std::string photoData;  // JPEG data URL or empty
    std::vector<std::int64_t> classIds;  // in the order ticked
};

// Reads the form and refuses the first faulty field, in the form's order: employee number, last
// name, e-mail, hire date, base salary, dependents, photo, then the ticked classes' identifiers.
// The year and the "at least one class" rule are the save's, checked against the database.
TeacherForm readTeacherForm(const nlohmann::json& args);

// The browser's own rule for an e-mail input's value.
bool isEmailAddress(const std::string& text);

}  // namespace tavelune::school
