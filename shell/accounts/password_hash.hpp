#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelune::shell {

// Lower-case hexadecimal, two digits per byte, in byte order.
std::string bytesToHex(const unsigned char* bytes, std::size_t count);

// 16 bytes from the cryptographic random source, as 32 hexadecimal digits.
std::string newSalt();

// SHA-256 of the UTF-8 text salt + ":" + value, as 64 lower-case hexadecimal digits: how passwords
// and secret answers were stored before the slow form below. Such hashes still verify, and are
// replaced by the slow form at the next sign-in or recovery that proves the secret.
std::string saltedHash(std::string_view value, std::string_view salt);

// The slow form: PBKDF2-HMAC-SHA256 (OpenSSL) of the UTF-8 value, written with its parameters so that
// they can be raised later: "pbkdf2-sha256$<iterations>$<salt, 32 hex digits>$<64 hex digits>".
inline constexpr std::string_view kSlowHashScheme = "pbkdf2-sha256";
// OWASP's password storage guidance for PBKDF2-HMAC-SHA256.
inline constexpr int kDefaultIterations = 600'000;
// A stored text asking for more than this is refused rather than computed for hours.
inline constexpr long kMostIterations = 10'000'000;

// What a new hash costs; kDefaultIterations unless tests or benchmarks lowered it.
int hashIterations();
// For tests and benchmarks only; answers the previous count.
int setHashIterations(int iterations);

// A stored secret: the slow hash of `value` with a new salt, and the salt (kept in the account's own
// salt column too, which is never empty).
struct StoredSecret {
    std::string hash;
    std::string salt;
};
StoredSecret hashSecret(std::string_view value);
std::string slowHash(std::string_view value, std::string_view saltHex, int iterations);

// Whether `value` is the secret `stored` holds, in either form: the slow one (its salt and count
// within it), or the old SHA-256 one with `oldFormSalt`. Compared in constant time.
bool secretMatches(std::string_view value, std::string_view stored, std::string_view oldFormSalt);

// True when `stored` is not in the slow form at today's count (or more): hash it again once proven.
bool needsNewHash(std::string_view stored);

}  // namespace tavelune::shell
