/*
 * Runs a table of texts through isIsoDate, mixing leap-year cases with near misses in form.
 */
#include "school/shared/iso_date.hpp"

#include <gtest/gtest.h>

namespace tavelune::school {

TEST(IsoDate, OnlyRealCalendarDaysInTheInputsForm) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"2026-02-28", true},  {"2028-02-29", true},  {"2000-02-29", true},  {"2025-12-31", true},
        {"2026-02-29", false}, {"1900-02-29", false}, {"2025-04-31", false}, {"2025-13-01", false},
        {"2025-00-10", false}, {"2025-01-00", false}, {"2025-1-01", false},  {"25-01-2025", false},
        {"2025/01/01", false}, {"2025-01-01 ", false}, {"", false},          {"2025-0a-01", false},
    };
    // The text is streamed into the failure message, so a failing row names itself; the loop
    // carries on after it.
    for (const auto& c : cases) EXPECT_EQ(isIsoDate(c.text), c.valid) << c.text;
}

}  // namespace tavelune::school
