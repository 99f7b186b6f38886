#include "shell/accounts/password_hash.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "storage/errors.hpp"

namespace tavelune::shell {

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
    std::array<unsigned char, 16> bytes{};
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

}  // namespace tavelune::shell
