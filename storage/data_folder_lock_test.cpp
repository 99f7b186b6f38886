/*
 * Checks the folder lock first between two holders inside one process, then against another
 * process. Both tests follow the same path: a second holder blocks the upgrade to exclusive, and
 * its going makes the upgrade possible.
 */
#include "storage/data_folder_lock.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "storage/maintenance_test_support.hpp"

namespace tavelune::storage {
namespace {

using namespace testing;

TEST(DataFolderLock, ASecondHolderKeepsTheFolderFromBeingTakenAlone) {
    TempFolder data;
    // The folder does not exist yet, so the constructor has to create it along with the lock file.
    const fs::path dir = data / "pas-encore-créé";
    DataFolderLock mine(dir);
    EXPECT_TRUE(fs::exists(dir / kDataFolderLockFileName));
    EXPECT_EQ(DataFolderLock::instanceFor(dir), &mine);
    EXPECT_FALSE(mine.othersHoldIt());

    // The optional lets the second holder be destroyed in mid-test while the first lives on.
    std::optional<DataFolderLock> other;
    other.emplace(dir);
    EXPECT_EQ(DataFolderLock::instanceFor(dir), &mine) << "the first lock stays the instance lock";
    EXPECT_TRUE(mine.othersHoldIt());
    EXPECT_FALSE(mine.tryExclusive());
    EXPECT_EQ(DataFolderLock::tryAlone(dir), nullptr);

    // The refused upgrade kept the shared lock: with the other gone, the folder is still held.
    other.reset();
    EXPECT_EQ(DataFolderLock::tryAlone(dir), nullptr);
    EXPECT_FALSE(mine.othersHoldIt());

    // Two upgrades bring the depth to 2; the two steps back take it to 1 and then 0, with the
    // descriptor open throughout.
    ASSERT_TRUE(mine.tryExclusive());
    ASSERT_TRUE(mine.tryExclusive());
    mine.backToShared();
    EXPECT_EQ(DataFolderLock::tryAlone(dir), nullptr);
    mine.backToShared();
    EXPECT_TRUE(mine.held());

    mine.release();
    mine.release();
    EXPECT_FALSE(mine.held());
    EXPECT_EQ(DataFolderLock::instanceFor(dir), nullptr);
    auto alone = DataFolderLock::tryAlone(dir);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(DataFolderLock::instanceFor(dir), nullptr) << "a lock taken alone is never an instance lock";
}

TEST(DataFolderLock, AnotherProcessIsSeenAndItsDepartureFreesTheFolder) {
    TempFolder data;
    DataFolderLock mine(data.path());
    {
        OtherProcessHoldingFolder other(data.path());
        EXPECT_TRUE(mine.othersHoldIt());
        EXPECT_FALSE(mine.tryExclusive());
    }
    EXPECT_FALSE(mine.othersHoldIt());
    EXPECT_TRUE(mine.tryExclusive());
    mine.backToShared();
}

}  // namespace
}  // namespace tavelune::storage
