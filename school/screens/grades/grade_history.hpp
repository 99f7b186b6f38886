#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace tavelune::school {

// An answer ends with the pupil whose grades reach this many lines: a search of one letter names
// nearly every pupil of the year, and the table shows a few tens of lines at a time.
inline constexpr std::size_t kHistoryLinesPerAnswer = 300;

// The grades of a year with their pupils, in the order the history table shows them: by the
// pupil's last name and first name, then the pupil (the enrolment: pupils of the same name come
// one after the other, never interleaved), then the period and the subject as texts, then the
// grade. Each period and subject text comes once and each pupil's columns once:
//   {"periods": [text…], "subjects": [text…],
//    "pupils": [{enrollment_id, registration_number, last_name, first_name, class_name,
//                "grades": [[period index, subject index, score, coefficient, appreciation?]…]}…],
//    "next": the place of the next pupil, when some are left}
// The answer holds whole pupils, from the `fromPupil`-th one named (counted from 0), until their
// lines reach kHistoryLinesPerAnswer; `next` is then the `fromPupil` of the rest. Whole scores and
// coefficients come without a decimal part (12 for 12.0); an appreciation comes only when it
// holds some text (the table shows a dash for an empty or a missing one alike).
//
// With a search, only the pupils whose matricule, last name and first name, joined by blanks and
// in lower case, contain the search trimmed and in lower case; a blank search names no pupil.
// The answer is JSON text.
std::string gradeHistory(storage::Database& db, const storage::Json& yearId, const std::optional<std::string>& search,
                         std::size_t fromPupil = 0);

}  // namespace tavelune::school
