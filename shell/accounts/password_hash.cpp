/*
 * Turns passwords and secret answers into stored texts and checks them later. hashSecret draws a
 * salt, runs the slow derivation at the current count and returns both; secretMatches picks the
 * form from the stored text's prefix, recomputes the text from the candidate value and compares
 * the two. needsNewHash then tells the caller whether a proven secret should be hashed again. The
 * iteration count is the only state shared between calls.
 */
#include "shell/accounts/password_hash.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <charconv>
#include <optional>
#include <vector>

#include "storage/errors.hpp"

namespace tavelune::shell {
namespace {

// Constant initialisation gives the count its value before any dynamic initialiser can hash
// something; the atomic lets threads read it while another changes it.
constinit std::atomic<int> currentIterations{kDefaultIterations};

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// An odd length or a non-hexadecimal digit gives nothing, but an empty text gives an empty vector,
// so a caller that needs a salt must test for emptiness itself.
std::optional<std::vector<unsigned char>> hexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, value, 16);
        // from_chars stops quietly at the first character it can't use: "1g" yields 1 without an
        // error, and only the end position shows that a digit was left over.
        if (error != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(value);
    }
    return bytes;
}

// The sizes must be equal before CRYPTO_memcmp runs, since it reads a.size() bytes from both
// texts.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The parts of a slow-form text; nothing when it is not one (or asks for an unreasonable count).
struct SlowForm {
    long iterations = 0;
    // Both views point into the text given to slowFormOf, so a form must not outlive it.
    std::string_view salt;
    std::string_view hash;
};
std::optional<SlowForm> slowFormOf(std::string_view stored) {
    const std::string prefix = std::string(kSlowHashScheme) + "$";
    if (!stored.starts_with(prefix)) return std::nullopt;
    stored.remove_prefix(prefix.size());
    const auto firstDollar = stored.find('$');
    if (firstDollar == std::string_view::npos) return std::nullopt;
    SlowForm form;
    const std::string_view count = stored.substr(0, firstDollar);
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), form.iterations);
    if (error != std::errc() || end != count.data() + count.size()) return std::nullopt;
    // from_chars also reads a minus sign here, so the lower bound refuses "-5" as well as "0".
    if (form.iterations < 1 || form.iterations > kMostIterations) return std::nullopt;
    const std::string_view rest = stored.substr(firstDollar + 1);
    const auto secondDollar = rest.find('$');
    if (secondDollar == std::string_view::npos) return std::nullopt;
    form.salt = rest.substr(0, secondDollar);
    form.hash = rest.substr(secondDollar + 1);
    if (form.salt.empty() || !hexBytes(form.salt) || form.hash.size() != 2 * kHashBytes) return std::nullopt;
    return form;
}

}  // namespace

std::string bytesToHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

std::string newSalt() {
    std::array<unsigned char, kSaltBytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw AppError("Source aléatoire indisponible.");
    }
    return bytesToHex(bytes.data(), bytes.size());
}

std::string saltedHash(std::string_view value, std::string_view salt) {
    std::string text;
    text.reserve(salt.size() + 1 + value.size());
    text.append(salt).append(":").append(value);

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw AppError("Calcul de l’empreinte impossible.");
    }
    return bytesToHex(digest.data(), length);
}

int hashIterations() { return currentIterations.load(); }

int setHashIterations(int iterations) { return currentIterations.exchange(iterations); }

// The salt's digits and the count go back into the result as text, which is what lets
// secretMatches compare whole stored texts instead of only the derived bytes.
std::string slowHash(std::string_view value, std::string_view saltHex, int iterations) {
    const auto salt = hexBytes(saltHex);
    if (!salt) throw AppError("Calcul de l’empreinte impossible.");
    std::array<unsigned char, kHashBytes> derived{};
    if (PKCS5_PBKDF2_HMAC(value.data(), static_cast<int>(value.size()), salt->data(), static_cast<int>(salt->size()),
                          iterations, EVP_sha256(), static_cast<int>(derived.size()), derived.data()) != 1) {
        throw AppError("Calcul de l’empreinte impossible.");
    }
    return std::string(kSlowHashScheme) + "$" + std::to_string(iterations) + "$" + std::string(saltHex) + "$" +
           bytesToHex(derived.data(), derived.size());
}

StoredSecret hashSecret(std::string_view value) {
    std::string salt = newSalt();
    std::string hash = slowHash(value, salt, hashIterations());
    return {std::move(hash), std::move(salt)};
}

bool secretMatches(std::string_view value, std::string_view stored, std::string_view oldFormSalt) {
    if (stored.empty()) return false;
    // Once the prefix is there, a malformed text is a plain mismatch and never falls through to
    // the old form.
    if (stored.starts_with(kSlowHashScheme)) {
        const auto form = slowFormOf(stored);
        if (!form) return false;
        return sameText(slowHash(value, form->salt, static_cast<int>(form->iterations)), stored);
    }
    return sameText(saltedHash(value, oldFormSalt), stored);
}

bool needsNewHash(std::string_view stored) {
    const auto form = slowFormOf(stored);
    return !form || form->iterations < hashIterations();
}

}  // namespace tavelune::shell
