#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "storage/connection.hpp"

namespace tavelune::school {

// The periods grades are entered for, in the order the screens offer them. Each period is only a
// label: no period is made from the grades of another.
inline constexpr std::array<const char*, 6> kGradePeriods = {"1er trimestre", "2e trimestre", "3e trimestre",
                                                             "Semestre 1",    "Semestre 2",   "Annuel"};

bool isGradePeriod(std::string_view period);

// One pupil's line as the page edits it: the score as typed (a text, a number, or empty / null for
// none), the coefficient as typed and the appreciation.
struct GradeEntry {
    storage::Json score;
    storage::Json coefficient;
    storage::Json appreciation;
};

// A line ready to be written; no score means the pupil's grade is to be removed.
struct CheckedGrade {
    std::optional<double> score;
    double coefficient = 1;
    std::string appreciation;
};

// The line the screen starts from: the stored score or an empty text, the stored coefficient or
// else the subject's default or else 1, the stored appreciation or an empty text. `stored` holds
// the grade's `score`, `coefficient` and `appreciation` (null when the pupil has no grade).
GradeEntry entryFromStored(const storage::Json& stored, const storage::Json& defaultCoefficient);

// Checks a line before anything is written; the refusals name the pupil by last name.
CheckedGrade checkGradeEntry(const GradeEntry& entry, const std::string& lastName);

// The number a field holds, given as a number or as the field's text; nothing for an empty or
// unreadable text and for any other value.
std::optional<double> numberFrom(const storage::Json& value);

}  // namespace tavelune::school
