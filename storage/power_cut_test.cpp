// A power cut keeps of each file only what was synced to the disk. The files' contents are
// recorded at each sync through a thin layer over SQLite's own file system layer, and the
// database is then opened from those contents alone: every answered write must be there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "storage/database.hpp"
#include "storage/test_support/test_database.hpp"

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

// The content of every file as of its last sync: what the disk holds after a power cut.
struct SyncedContents {
    // Held for every use of byPath: recordContent, xDelete, cutPower and the destructor of
    // RecordingSyncs. A sync may come from another thread than the one that cuts the power.
    std::mutex mutex;
    // Keyed by the name SQLite gave to xOpen. A path without an entry was not synced since it was
    // last deleted, so cutPower writes no file for it.
    std::map<std::string, std::string> byPath;
};
SyncedContents synced;
// Set by the constructor of RecordingSyncs. The forwarding functions use it unchecked, so none of
// them may run before that.
sqlite3_vfs* realVfs = nullptr;

// SQLite allocates szOsFile raw bytes for this and runs no constructor, so the members must stay
// plain data that xOpen fills in. The real file's own structure is a separate allocation, whose
// size only realVfs knows.
struct RecordingFile {
    sqlite3_file base;  // first, so that SQLite's pointer is ours
    sqlite3_file* real;
    // Empty for a file opened without a name, which recordContent then skips.
    char path[512];
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<RecordingFile*>(f)->real; }

// Reads the whole file back through the real layer and replaces what the previous sync recorded.
// If the size or the bytes cannot be read, the earlier record stays.
void recordContent(RecordingFile* f) {
    if (!f->path[0]) return;
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK) return;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // An empty file needs no read and is recorded as empty, which differs from having no entry:
    // cutPower then creates a file of zero bytes.
    if (size > 0 && f->real->pMethods->xRead(f->real, bytes.data(), static_cast<int>(size), 0) != SQLITE_OK) return;
    // Taken only now, so that no other thread waits while the file is read.
    std::lock_guard lock(synced.mutex);
    synced.byPath[f->path] = std::move(bytes);
}

// SQLite frees the RecordingFile itself but knows nothing of the inner allocation made in xOpen,
// so that one is released here, after the real close has finished with it.
int xClose(sqlite3_file* f) {
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    sqlite3_free(realOf(f));
    return rc;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
// Nothing is recorded here: bytes written but not yet synced must be missing after the cut.
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xWrite(realOf(f), b, n, o); }
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int xSync(sqlite3_file* f, int flags) {
    const int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
    // A failed sync promises nothing about the disk, so the contents of the last successful one
    // are kept.
    if (rc == SQLITE_OK) recordContent(reinterpret_cast<RecordingFile*>(f));
    return rc;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int xLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int xFileControl(sqlite3_file* f, int op, void* a) { return realOf(f)->pMethods->xFileControl(realOf(f), op, a); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
// The shared memory of the log's index goes straight to the real layer and is not recorded. SQLite
// rebuilds that index from the log when the database is next opened.
int xShmMap(sqlite3_file* f, int p, int s, int e, void volatile** m) {
    return realOf(f)->pMethods->xShmMap(realOf(f), p, s, e, m);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); }

// Without memory-mapped reads, so that every byte goes through the calls above.
const sqlite3_io_methods recordingMethods = {2,         xClose,     xRead,     xWrite,       xTruncate,   xSync,
                                             xFileSize, xLock,      xUnlock,   xCheckReservedLock,       xFileControl,
                                             xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
                                             xShmUnmap, nullptr,    nullptr};

// Opens the real file in its own allocation and puts the recording methods in front of it. On
// failure it releases everything itself and leaves pMethods null.
int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<RecordingFile*>(file);
    // SQLite calls xClose after a failed open if pMethods is set. Null until the end keeps it from
    // closing a file whose inner part is already freed.
    f->base.pMethods = nullptr;
    f->real = static_cast<sqlite3_file*>(sqlite3_malloc(realVfs->szOsFile));
    if (!f->real) return SQLITE_NOMEM;
    // Zeroed so that the test of pMethods after a failed open reads null unless the real layer has
    // set it.
    std::memset(f->real, 0, static_cast<std::size_t>(realVfs->szOsFile));
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The real layer may fail and still set its methods; SQLite's rules then require a close,
        // which falls to this function as the direct caller.
        if (f->real->pMethods) f->real->pMethods->xClose(f->real);
        sqlite3_free(f->real);
        return rc;
    }
    std::snprintf(f->path, sizeof f->path, "%s", name ? name : "");
    f->base.pMethods = &recordingMethods;
    return SQLITE_OK;
}

// Counts a deletion as lasting at once, whether or not SQLite asks for the folder to be synced.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    {
        // The inner block frees the lock before the real deletion touches the disk.
        std::lock_guard lock(synced.mutex);
        synced.byPath.erase(name);
    }
    return realVfs->xDelete(realVfs, name, syncDir);
}
// This and the calls below hand over realVfs instead of the pointer received, because the real
// layer expects its own structure, with its own private data.
int xAccess(sqlite3_vfs*, const char* n, int f, int* r) { return realVfs->xAccess(realVfs, n, f, r); }
int xFullPathname(sqlite3_vfs*, const char* n, int s, char* o) { return realVfs->xFullPathname(realVfs, n, s, o); }
int xRandomness(sqlite3_vfs*, int n, char* o) { return realVfs->xRandomness(realVfs, n, o); }
int xSleep(sqlite3_vfs*, int m) { return realVfs->xSleep(realVfs, m); }
int xCurrentTime(sqlite3_vfs*, double* t) { return realVfs->xCurrentTime(realVfs, t); }
int xGetLastError(sqlite3_vfs*, int n, char* t) { return realVfs->xGetLastError(realVfs, n, t); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return realVfs->xCurrentTimeInt64(realVfs, t); }

// Every connection opened meanwhile goes through the recording layer.
class RecordingSyncs {
public:
    // Finds the current default layer first, then registers this one as the default. In the other
    // order the search would return this layer and its calls would forward to themselves.
    RecordingSyncs() {
        realVfs = sqlite3_vfs_find(nullptr);
        // Version 2 is the one that adds xCurrentTimeInt64. SQLite does not look at the later
        // members, which stay null.
        vfs_.iVersion = 2;
        vfs_.szOsFile = static_cast<int>(sizeof(RecordingFile));
        vfs_.mxPathname = realVfs->mxPathname;
        vfs_.zName = "tavelune-power-cut";
        vfs_.xOpen = xOpen;
        vfs_.xDelete = xDelete;
        vfs_.xAccess = xAccess;
        vfs_.xFullPathname = xFullPathname;
        vfs_.xRandomness = xRandomness;
        vfs_.xSleep = xSleep;
        vfs_.xCurrentTime = xCurrentTime;
        vfs_.xGetLastError = xGetLastError;
        vfs_.xCurrentTimeInt64 = xCurrentTimeInt64;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Connections opened through the layer must be closed before this runs, since SQLite still
    // reaches vfs_ through them. The map is emptied so that another test does not start with these
    // contents.
    ~RecordingSyncs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(realVfs, 1);
        std::lock_guard lock(synced.mutex);
        synced.byPath.clear();
    }

    // The files of `folder` as a power cut at this instant leaves them, written into `after`.
    static void cutPower(const fs::path& folder, const fs::path& after) {
        fs::create_directories(after);
        // Held across both files, so that no sync can slip in between and pair the database of one
        // instant with the log of another.
        std::lock_guard lock(synced.mutex);
        for (const char* name : {"tavelune.db", "tavelune.db-wal"}) {
            const auto found = synced.byPath.find((folder / name).string());
            if (found == synced.byPath.end()) continue;
            std::FILE* out = std::fopen((after / name).c_str(), "wb");
            std::fwrite(found->second.data(), 1, found->second.size(), out);
            std::fclose(out);
        }
    }

private:
    // SQLite keeps the address given at registration, so the object must stay in place until the
    // destructor has unregistered it.
    sqlite3_vfs vfs_{};
};

TEST(PowerCut, EveryAnsweredWriteIsOnTheDiskBeforeTheAnswer) {
    tavelune::testing::TempDir folder;
    // Resolves links in the temporary folder's path, because the recorded keys are the full names
    // SQLite works out. With a linked path cutPower would look up other strings and find nothing.
    const fs::path data = fs::weakly_canonical(folder.path()) / "donnees";
    // Comes before the database, which would otherwise open through the real layer and leave the
    // map empty. Being declared outside the inner block, it also outlives every connection of the
    // test.
    RecordingSyncs recording;
    {
        Database db({data / kDatabaseFileName, [](Connection& c) { tavelune::testing::runTestOpenSequence(c); }, {}});
        for (int i = 1; i <= 20; ++i) {
            db.execute("INSERT INTO staff_members (full_name, position) VALUES ($1, 'Caissière')",
                       Json::array({"paiement " + std::to_string(i)}));
        }
        // The power goes now, with the program still open and nothing folded into the file.
        RecordingSyncs::cutPower(data, folder / "apres-coupure");
    }
    // Opens the copy only after the first database is gone; whatever its closing did to the
    // original files cannot reach this folder. SQLite finds the log beside the file and replays
    // its committed transactions. cutPower writes literal names, so kDatabaseFileName must be that
    // same name.
    Connection after(folder / "apres-coupure" / kDatabaseFileName);
    // An insert answered before its log was synced would be absent from the copy: losing just the
    // last one would give 19.
    EXPECT_EQ(after.select("SELECT count(*) AS n FROM staff_members")[0]["n"], 20);
}

}  // namespace
}  // namespace tavelune::storage
