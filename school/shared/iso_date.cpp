/*
 * Hands the text unchanged to the shell's calendar-date rule and returns its verdict.
 */
#include "school/shared/iso_date.hpp"

#include "shell/arg_rules.hpp"

namespace tavelune::school {

bool isIsoDate(std::string_view text) { return shell::rule::isCalendarDate(text); }

}  // namespace tavelune::school
