#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "storage/connection.hpp"

namespace tavelune::school {

// What the "new subject for a class" form sends. The ids and the coefficient arrive as the page
// gave them (a number, or null for an empty field) and are checked here.
struct SubjectInput {
    storage::Json yearId;
    storage::Json classId;
    std::string name;
    std::string code;
    storage::Json defaultCoefficient;
};

struct SubjectAdded {
    std::int64_t subjectId = 0;
    std::int64_t classId = 0;
    bool linkCreated = false;  // false when the subject was already taught in the class
};

// Links a subject to a class of the year, creating the subject the first time its name is used in
// the year. A name matching an existing subject of the year up to the case of A–Z reuses that
// subject unchanged. Runs its statements on the given connection: the caller holds the transaction.
SubjectAdded addSubjectToClass(storage::Connection& c, const SubjectInput& input);

// The error's own text, or the fallback when it carries none.
std::string subjectErrorText(const std::exception_ptr& error,
                             const std::string& fallback = "Enregistrement de la matière impossible.");

// The sentence the subject form shows for a failure text.
std::string friendlySubjectError(const std::string& errorText);

}  // namespace tavelune::school
