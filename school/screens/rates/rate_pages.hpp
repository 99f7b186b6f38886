#pragma once
#include <string>
#include <string_view>

namespace tavelune::school {

// What the CNaPS page of the minimum wage gives: the date it applies from and eight times that wage.
struct CnapsPageRates {
    std::string effective_date;  // ISO
    double contribution_ceiling = 0;
};

// What the OSTIE page gives: the employee's and the employer's shares, in percent.
struct OstiePageRates {
    double ostie_employee = 0;
    double ostie_employer = 0;
};

// The page's visible text: script and style elements and every tag become a blank, five entities
// are decoded, every run of white space becomes one blank (not trimmed). The page is read as UTF-8;
// a byte that is not is read as U+FFFD.
std::string htmlToText(std::string_view html);

// The first "dd/mm/yyyy" of the text rewritten "yyyy-mm-dd" (not range-checked), or empty text.
std::string frenchDateToIso(std::string_view text);

// The text's decimal digits read as one whole number; 0 when there is none.
double digitsOnlyNumber(std::string_view text);

// Fail with an AppError when the page does not say what is expected, in the wording shown to the user.
CnapsPageRates parseCnapsPage(std::string_view page);
OstiePageRates parseOstiePage(std::string_view page);

}  // namespace tavelune::school
