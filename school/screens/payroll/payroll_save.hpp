#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "school/screens/payroll/payroll_computation.hpp"
#include "storage/database.hpp"

namespace tavelune::school {

inline constexpr const char* kChooseTeacher = "Sélectionnez le professeur concerné.";
inline constexpr const char* kChoosePayMonth = "Sélectionnez le mois de paie.";
inline constexpr const char* kArchivedTeacher = "Ce professeur est archivé : réactivez sa fiche avant de le payer.";
inline constexpr const char* kMonthOutsideYear = "Le mois de paie doit appartenir à l’année scolaire.";
inline constexpr const char* kComputationNotReady = "Le calcul de la paie n’est pas encore prêt.";
inline constexpr const char* kNegativeAmount =
    "Le salaire de base, les primes et les indemnités ne peuvent pas être négatifs.";
inline constexpr const char* kSavedPayMissing =
    "La paie a été calculée, mais son enregistrement SQLite est introuvable.";

// The payroll form as the page sends it, amounts as typed (numbers or numeric text, empty is 0).
struct PayrollForm {
    nlohmann::json yearId;     // null: no viewed year
    nlohmann::json teacherId;  // null: no teacher chosen
    std::string payMonth;      // YYYY-MM
    double baseSalary = 0, bonuses = 0, allowances = 0;
    std::vector<PayLine> otherEarnings, otherDeductions;  // cleaned
    bool useCnaps = true, useOstie = true, useIrsa = true;

    static PayrollForm fromArgs(const nlohmann::json& args);
};

// The teacher's number of dependants as stored; 0 without a teacher or for an unknown one.
double teacherDependents(const nlohmann::json& teacherRows);
inline constexpr const char* kSelectDependents = "SELECT dependents FROM teachers WHERE id=$1";

// The pay of the form for a teacher with that many dependants, with the given rates.
PayrollComputation computeFormPay(const PayrollForm& form, double dependents, const PayrollRates& rates);

// Computes the pay with the stored rates and the teacher's stored dependants and writes it, in one
// transaction: a second save of one teacher and month replaces the first and keeps its id.
// Checks, in order: the year is open, a teacher and a month are chosen, the rates are readable.
// Answers the row's id.
std::int64_t savePayroll(storage::Database& db, const PayrollForm& form);

}  // namespace tavelune::school
