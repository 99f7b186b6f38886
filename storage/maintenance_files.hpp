#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

// File work of backup, restore and reset: every failure carries the system's own text, which the
// operations put behind their French prefix.
namespace tavelune::storage {

// "fichier ou dossier introuvable (os error 2)": the cause in French, then the system's error number.
std::string osErrorText(int error);
std::string osErrorText(const std::error_code& error);

// A file operation that failed; what() is the system's text without any prefix.
class FileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the system can read the entry's attributes: a folder of that name counts too.
bool entryExists(const std::filesystem::path& path);

// Deletes a file; a missing file is not a failure, anything else is (FileFailure).
void removeIfPresent(const std::filesystem::path& path);

// Makes the data written to a file, or the entries of a folder, durable. FileFailure.
void flushFile(const std::filesystem::path& path);
void flushFolder(const std::filesystem::path& folder);  // best effort: not every file system allows it

// Creates or truncates a file with these bytes and flushes it. FileFailure.
void writeFlushed(const std::filesystem::path& path, const std::string& bytes);

// A uniquely named file beside its target, for writing the whole content before it takes the
// target's name in one rename. Removed, with any SQLite side files, unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target);  // FileFailure
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Copies a file's bytes into the temporary file and flushes them. FileFailure.
    void copyFrom(const std::filesystem::path& source);

    // Flushes the content, renames it over the target and flushes the folder. FileFailure, and
    // the target is then untouched.
    void commit();

private:
    void discard() noexcept;
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool committed_ = false;
};

}  // namespace tavelune::storage
