/*
 * Converts one pupil's grade line between its stored, edited and checked forms, without touching
 * the database. entryFromStored fills the line to edit, and checkGradeEntry turns an edited line
 * into values ready to write, reading its numbers with numberFrom. A line is either accepted whole
 * or refused with an AppError.
 */
#include "school/screens/grades/grade_entry.hpp"

#include <charconv>
#include <cmath>

#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using storage::Json;

// A missing score, an empty text or null: the row is left without a grade. A number field that
// holds no valid number gives its text as empty, so it lands here too.
bool isEmptyScore(const Json& score) { return score.is_null() || (score.is_string() && isBlank(score.get<std::string>())); }

}  // namespace

// The label must match exactly: "Semestre 1" is accepted, "semestre 1" is not.
bool isGradePeriod(std::string_view period) {
    for (const char* label : kGradePeriods) {
        if (period == label) return true;
    }
    return false;
}

std::optional<double> numberFrom(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string text = trimBlanks(value.get<std::string>());
    if (text.empty()) return std::nullopt;
    // from_chars reads the decimal point whatever the process locale says.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    // The whole text must be a number: "12abc" and "12,5" both stop after 12 and give nothing.
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

GradeEntry entryFromStored(const Json& stored, const Json& defaultCoefficient) {
    // A pupil without a grade and a missing column both read as null, which sends each field below
    // to its fallback.
    const auto column = [&](const char* key) { return stored.is_object() ? stored.value(key, Json(nullptr)) : Json(nullptr); };
    const Json score = column("score");
    const Json coefficient = column("coefficient");
    const Json appreciation = column("appreciation");
    return {
        score.is_number() ? score : Json(""),
        coefficient.is_number() ? coefficient : defaultCoefficient.is_number() ? defaultCoefficient : Json(1),
        appreciation.is_string() ? appreciation : Json(""),
    };
}

CheckedGrade checkGradeEntry(const GradeEntry& entry, const std::string& lastName) {
    CheckedGrade checked;
    // Returns before the coefficient is read, so a blank score is accepted whatever the
    // coefficient holds.
    if (isEmptyScore(entry.score)) return checked;

    const auto score = numberFrom(entry.score);
    // Both bounds are allowed. The isfinite test is needed because from_chars also reads "nan",
    // which neither comparison would stop.
    if (!score || !std::isfinite(*score) || *score < 0 || *score > 20) {
        throw AppError("La note de " + lastName + " doit être comprise entre 0 et 20.");
    }
    const auto coefficient = numberFrom(entry.coefficient);
    // Leaves the whole numbers from 1 to 100; 2.5 differs from its floor and is refused.
    if (!coefficient || !std::isfinite(*coefficient) || *coefficient != std::floor(*coefficient) || *coefficient <= 0 ||
        *coefficient > 100) {
        throw AppError("Le coefficient de " + lastName + " doit être un nombre entier positif.");
    }
    // The text "-0" gets this far because -0.0 < 0 is false; adding 0.0 makes it a plain zero.
    checked.score = *score + 0.0;  // no "-0" stored
    checked.coefficient = *coefficient;
    checked.appreciation = entry.appreciation.is_string() ? trimBlanks(entry.appreciation.get<std::string>()) : "";
    return checked;
}

}  // namespace tavelune::school
