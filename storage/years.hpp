#pragma once
#include "storage/database.hpp"

namespace tavelune::storage {

// The open year flagged active with the highest id, or null.
Json getActiveYear(Database& db);

// Refuses a write to a year that is missing (or not given: null) or closed.
void assertYearOpen(Database& db, const Json& yearId);

// Removes the year with everything that cascades from it, then every pupil left without an
// enrolment in any year. Checks neither the year's status nor the role: callers do.
void deleteAcademicYear(Database& db, const Json& yearId);

}  // namespace tavelune::storage
