#pragma once
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace tavelune::school {

// The grades of a year with their pupils, in the order the history table shows them: by the
// pupil's last name and first name, then the period and the subject as texts, then the enrolment
// and the grade. So that a search naming a hundred pupils stays a small answer, each period and
// subject text comes once and each pupil's columns once per run of its consecutive lines:
//   {"periods": [text…], "subjects": [text…],
//    "pupils": [{enrollment_id, registration_number, last_name, first_name, class_name,
//                "grades": [[period index, subject index, score, coefficient, appreciation?]…]}…]}
// A pupil has one run, unless another pupil of the same name has grades that fall between its
// own: the two then come as alternating runs. Whole scores and coefficients come without a
// decimal part (12 for 12.0); an appreciation comes only when it holds some text (the table shows
// a dash for an empty or a missing one alike).
//
// With a search, only the pupils whose matricule, last name and first name, joined by blanks and
// in lower case, contain the search trimmed and in lower case; a blank search names no pupil.
// The answer is JSON text.
std::string gradeHistory(storage::Database& db, const storage::Json& yearId, const std::optional<std::string>& search);

}  // namespace tavelune::school
