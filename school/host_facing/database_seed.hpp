#pragma once
#include "storage/connection.hpp"
#include "storage/seed_rows.hpp"

namespace tavelune::school {

inline constexpr const char* kSeedPayrollRatesNote =
    "IRSA Loi de finances 2026 ; plafond CNaPS/OSTIE applicable au 01/03/2026. Valeurs modifiables.";

// The seed values that carry school knowledge: the built-in payroll rates with their note.
storage::SeedRows schoolSeedRows();

// The open sequence of the program's database: storage's steps with the school's seed rows. It fits
// storage::Database::Options::openSequence.
void runSchoolOpenSequence(storage::Connection& c);

}  // namespace tavelune::school
