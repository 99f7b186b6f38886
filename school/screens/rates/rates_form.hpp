#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace tavelune::school {

// The nine values the rates form saves, checked the way the form's inputs constrain them.
struct RatesForm {
    std::string effective_date;  // as typed: empty or a calendar day
    nlohmann::json cnaps_employee, cnaps_employer, ostie_employee, ostie_employer;  // percent, ≥ 0, one decimal
    nlohmann::json contribution_ceiling;                                           // whole ariary, ≥ 0
    nlohmann::json family_reduction, family_reduction_limit, irsa_minimum;         // whole numbers
};

// Reads the form's texts (an empty number is 0). Fails with an AppError naming the first field,
// in the form's order, that the form would refuse.
RatesForm readRatesForm(const nlohmann::json& args);

}  // namespace tavelune::school
