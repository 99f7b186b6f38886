/*
 * Opens a test database by passing the school's open sequence to openTestDatabaseWith, along with
 * the file and the queue options.
 */
#include "school/test_support/test_school_database.hpp"

#include "school/host_facing/database_seed.hpp"

namespace tavelune::testing {

std::unique_ptr<storage::Database> openTestDatabase(const std::filesystem::path& file,
                                                    storage::WriteQueue::Options queue) {
    return openTestDatabaseWith(file, school::runSchoolOpenSequence, std::move(queue));
}

}  // namespace tavelune::testing
