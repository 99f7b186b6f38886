/*
 * Attaches a school subject to one class of an academic year, creating the subject if that year
 * has none of that name. Input is checked first, so nothing is written until ids, name,
 * coefficient and the class's year have passed. The two error helpers work on the result of a
 * failure: one turns a caught exception into text, the other turns known database messages into
 * French sentences for the user.
 */
#include "school/screens/subjects/subject_adding.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "school/shared/blank_text.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using storage::Json;

// The value as a whole number not below `minimum`, or nothing (an empty field is null).
std::optional<double> wholeNumberFrom(const Json& value, double minimum) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // Infinities, NaN and fractions are refused: 2.5 differs from its floor 2, while 3.0 passes.
    if (!std::isfinite(number) || number != std::floor(number) || number < minimum) return std::nullopt;
    return number;
}

std::optional<std::int64_t> positiveId(const Json& value) {
    const auto number = wholeNumberFrom(value, 1);
    // The cap stays below 2^53 (about 9.007e15), so the double holds the id exactly and the cast
    // cannot overflow.
    if (!number || *number > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

Json findSubjectByName(storage::Connection& c, std::int64_t yearId, const std::string& name) {
    // NOCASE makes "Maths" find an existing "MATHS" in the same year, so the subject is reused.
    const Json rows = c.select("SELECT id FROM subjects WHERE academic_year_id=$1 AND name=$2 COLLATE NOCASE LIMIT 1",
                               Json::array({yearId, name}));
    return rows.empty() ? Json(nullptr) : rows.front()["id"];
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// True when the three names appear in this order.
bool holdsInOrder(const std::string& text, std::initializer_list<const char*> words) {
    std::size_t from = 0;
    for (const char* word : words) {
        const std::size_t at = text.find(word, from);
        if (at == std::string::npos) return false;
        // Searching resumes after the match, so a word found earlier in the text cannot satisfy a
        // later one.
        from = at + std::char_traits<char>::length(word);
    }
    return true;
}

}  // namespace

SubjectAdded addSubjectToClass(storage::Connection& c, const SubjectInput& input) {
    const auto yearId = positiveId(input.yearId);
    if (!yearId) throw AppError("Aucune année scolaire active.");
    const auto classId = positiveId(input.classId);
    if (!classId) throw AppError("Choisissez la classe concernée.");
    const std::string name = trimBlanks(input.name);
    if (name.empty()) throw AppError("Saisissez le nom de la matière.");
    const std::string code = trimBlanks(input.code);
    // A coefficient above 100 is a typing slip that would swamp every average.
    const auto coefficient = wholeNumberFrom(input.defaultCoefficient, 1);
    if (!coefficient || *coefficient > 100) throw AppError("Le coefficient doit être un nombre entier positif.");

    if (c.select("SELECT id FROM classes WHERE id=$1 AND academic_year_id=$2 LIMIT 1", Json::array({*classId, *yearId}))
            .empty()) {
        throw AppError("La classe choisie n’appartient pas à l’année scolaire active.");
    }

    // When the subject already exists, its stored code and coefficient stay as they are; the
    // submitted ones serve only for a new row.
    Json subjectId = findSubjectByName(c, *yearId, name);
    if (subjectId.is_null()) {
        const auto inserted =
            c.execute("INSERT INTO subjects (academic_year_id,name,code,default_coefficient) VALUES ($1,$2,$3,$4)",
                      Json::array({*yearId, name, code, *coefficient}));
        // Without a usable insert id, the row is looked up again by name.
        subjectId = inserted.lastInsertId > 0 ? Json(inserted.lastInsertId) : findSubjectByName(c, *yearId, name);
        if (subjectId.is_null()) throw AppError("La matière n’a pas pu être créée.");
    }

    const auto link = c.execute(
        "INSERT OR IGNORE INTO subject_classes (academic_year_id,subject_id,class_id) VALUES ($1,$2,$3)",
        Json::array({*yearId, subjectId, *classId}));
    // OR IGNORE skips a conflicting row without an error, so reading the link back is what proves
    // it exists, whether new or old.
    if (c.select("SELECT id FROM subject_classes WHERE academic_year_id=$1 AND subject_id=$2 AND class_id=$3 LIMIT 1",
                 Json::array({*yearId, subjectId, *classId}))
            .empty()) {
        throw AppError("La matière n’a pas été rattachée à la classe.");
    }
    // The last value is false when the link was already there, since the ignored insert changed no
    // row.
    return {subjectId.get<std::int64_t>(), *classId, link.rowsAffected != 0};
}

std::string subjectErrorText(const std::exception_ptr& error, const std::string& fallback) {
    try {
        // Rethrowing is the only way to inspect an exception_ptr; a null one, a non-standard
        // exception or an empty message ends at the fallback.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (*e.what() != '\0') return e.what();
    } catch (...) {
    }
    return fallback;
}

// Matching is done on a lowercased copy, and text that fits no case is returned unchanged, so
// messages already written for the user survive.
std::string friendlySubjectError(const std::string& errorText) {
    const std::string text = lowerAscii(errorText);
    if (text.find("unique") != std::string::npos &&
        (text.find("subject_classes") != std::string::npos ||
         holdsInOrder(text, {"academic_year_id", "subject_id", "class_id"}))) {
        return "Cette matière existe déjà dans cette classe.";
    }
    if (text.find("foreign key") != std::string::npos) {
        return "La classe choisie n’est plus disponible. Fermez la fenêtre puis réessayez.";
    }
    if (storage::isBusyError(errorText)) {
        return "La base de données est temporairement occupée. Patientez un instant puis réessayez.";
    }
    return errorText;
}

}  // namespace tavelune::school
