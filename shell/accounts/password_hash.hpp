#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavelune::shell {

// Lower-case hexadecimal, two digits per byte, in byte order.
std::string bytesToHex(const unsigned char* bytes, std::size_t count);

// 16 bytes from the cryptographic random source, as 32 hexadecimal digits.
std::string newSalt();

// SHA-256 of the UTF-8 text salt + ":" + value, as 64 lower-case hexadecimal digits. Every stored
// password and secret answer uses this form, so it must never change.
std::string saltedHash(std::string_view value, std::string_view salt);

}  // namespace tavelune::shell
