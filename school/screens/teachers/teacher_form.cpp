/*
 * Turns the arguments of the teacher form into a TeacherForm, or throws an AppError for the first
 * field refused. The texts are copied as given, then checked in a fixed order: number, last name,
 * e-mail, hire date, salary, dependents, photo, classes. Optional texts that are missing count as
 * empty, so the format rules apply only to what was filled in. The id and the year pass through
 * unchecked.
 */
#include "school/screens/teachers/teacher_form.hpp"

#include <cmath>
#include <string_view>

#include "school/shared/iso_date.hpp"
#include "shell/arg_rules.hpp"
#include "school/screens/teachers/photo_data.hpp"
#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using Json = nlohmann::json;

std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// A number field without a step: empty means 0, otherwise a whole number from 0 up to `most`.
double wholeNumber(const Json& args, const char* key, double most, const char* message) {
    if (!args.contains(key) || args[key].is_null()) return 0;
    const double value = args[key].get<double>();
    // With a limit of 50, the values 0 and 50 pass, while -1, 2.5 and 51 are refused.
    if (!std::isfinite(value) || value < 0 || value != std::floor(value) || value > most) throw AppError(message);
    return value;
}

}  // namespace

bool isEmailAddress(const std::string& text) {
    return shell::rule::isEmailAddress(text);
}

TeacherForm readTeacherForm(const Json& args) {
    TeacherForm form;
    form.id = args.value("id", Json(nullptr));
    form.yearId = args.value("yearId", Json(nullptr));
    form.employeeNumber = args["employee_number"].get<std::string>();
    form.lastName = args["last_name"].get<std::string>();
    form.firstName = optionalText(args, "first_name");
    form.phone = optionalText(args, "phone");
    form.email = optionalText(args, "email");
    form.specialty = optionalText(args, "specialty");
    form.hireDate = optionalText(args, "hire_date");
    form.photoData = optionalText(args, "photo_data");

    if (isBlank(form.employeeNumber)) throw AppError("Le matricule du professeur est obligatoire.");
    if (isBlank(form.lastName)) throw AppError("Le nom du professeur est obligatoire.");
    if (!form.email.empty() && !isEmailAddress(form.email)) throw AppError("Saisissez une adresse e-mail valide.");
    if (!form.hireDate.empty() && !isIsoDate(form.hireDate)) throw AppError("Saisissez une date d’embauche valide.");
    // Salaries up to what the number words and the payslips print exactly.
    form.baseSalary = wholeNumber(args, "base_salary", static_cast<double>(shell::rule::kMaxAriary),
                                  "Le salaire de base doit être un nombre entier positif ou nul.");
    // By now the value is whole and at most 50, so the cast loses nothing.
    form.dependents = static_cast<std::int64_t>(wholeNumber(
        args, "dependents", 50, "Le nombre de personnes à charge doit être un nombre entier positif ou nul."));
    checkPhotoDataUrl(form.photoData);
    for (const Json& classId : args["class_ids"]) {
        // Tests the JSON type, not the value: 3 passes, while 3.0, "3" and null are refused.
        if (!classId.is_number_integer()) throw AppError("Classe introuvable.");
        form.classIds.push_back(classId.get<std::int64_t>());
    }
    return form;
}

}  // namespace tavelune::school
