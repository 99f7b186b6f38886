#pragma once
#include <filesystem>
#include <memory>

#include "storage/database.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::testing {

// The program's database on the given file, already opened through the school's open sequence.
std::unique_ptr<storage::Database> openTestDatabase(const std::filesystem::path& file,
                                                    storage::WriteQueue::Options queue = {});

}  // namespace tavelune::testing
