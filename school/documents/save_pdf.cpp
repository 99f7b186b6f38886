#include "school/documents/save_pdf.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <system_error>

#include "storage/errors.hpp"
#include "storage/failure_texts.hpp"
#include "storage/file_descriptor.hpp"

namespace tavelune::school::pdf {
namespace {

constexpr const char* kSaveTitle = "Enregistrer le PDF";

[[noreturn]] void failWrite(int error) { throw AppError(kPdfWriteFailed + storage::systemCause(error) + "."); }

// The new document, written beside the file it will replace, so that the earlier file stays whole
// until the new one is complete on the disk. Removed unless it was put in place.
class PendingFile {
public:
    explicit PendingFile(const std::filesystem::path& target) {
        std::random_device random;
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix;
            for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
            path_ = target.string() + ".partiel-" + suffix;
            // The same permissions as a file created in place: 0666 less the umask.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) failWrite(errno);
    }
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!placed_) ::unlink(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void write(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                failWrite(errno);
            }
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd_) != 0) failWrite(errno);
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) failWrite(errno);
    }

    void placeAt(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) failWrite(errno);
        placed_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// The rename itself reaches the disk only with its folder. Some file systems cannot flush a
// folder (they answer EINVAL); the file is in place there all the same.
void flushFolder(const std::filesystem::path& folder) {
    storage::FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return;
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) failWrite(errno);
}

// A link chosen in the dialog is written through, as writing in place did: the file it points to
// is replaced, the link stays.
std::filesystem::path throughLinks(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved;
}

}  // namespace

std::filesystem::path withPdfExtension(std::filesystem::path path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".pdf") path += ".pdf";
    return path;
}

void writePdfFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path target = throughLinks(path);
    PendingFile pending(target);
    pending.write(bytes);
    pending.placeAt(target);
    flushFolder(target.parent_path());
}

std::optional<std::filesystem::path> chooseSavePath(shell::Dialogs& dialogs, const std::string& fileName) {
    std::string suggested = fileName;
    for (;;) {
        auto chosen = dialogs.saveFile(kSaveTitle, suggested, {{"Document PDF", {"pdf"}}});
        if (!chosen || chosen->empty()) return std::nullopt;
        std::filesystem::path target = withPdfExtension(*chosen);
        // The dialog asked about the name as typed; the name we complete is asked about here.
        std::error_code ec;
        if (target == *chosen || !std::filesystem::exists(std::filesystem::symlink_status(target, ec)) ||
            dialogs.confirmReplace(target))
            return target;
        suggested = target.string();  // back to the dialog, in the same folder, as it does itself
    }
}

bool savePdf(shell::Dialogs& dialogs, const std::vector<std::uint8_t>& bytes, const std::string& fileName) {
    auto target = chooseSavePath(dialogs, fileName);
    if (!target) return false;
    writePdfFile(*target, bytes);
    return true;
}

bool savePdf(shell::Dialogs& dialogs, PdfWriter& document, const std::string& fileName) {
    return savePdf(dialogs, document.output(), fileName);
}

}  // namespace tavelune::school::pdf
