#pragma once
#include <cstdint>
#include <string>

#include "storage/database.hpp"

namespace tavelune::school {

// What the "new fee type" form sends: ids and amount as the page gave them (null when empty).
struct FeeTypeInput {
    storage::Json yearId;
    storage::Json classId;
    std::string name;
    storage::Json amount;
    std::string frequency;
};

// Adds a fee type to a class of an open year; answers its id. The name is stored trimmed and the
// amount as a whole number of ariary, 0 when empty, never below 0.
std::int64_t createFeeType(storage::Database& db, const FeeTypeInput& input);

}  // namespace tavelune::school
