#include "school/documents/winansi.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "shell/text/composed.hpp"
#include "shell/text/utf8.hpp"

namespace tavelune::school::pdf {
namespace {

// One conversion descriptor per thread and direction: iconv_open is far too slow to call per text.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert between UTF-8 and CP1252");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; on return `in`/`inLeft` point at the first byte it refused (or
    // the end) and the output has grown by what was converted. Returns errno of the stop, or 0.
    int convert(const char*& in, size_t& inLeft, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char buffer[1024];
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            char* inPtr = const_cast<char*>(in);
            size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            int error = result == static_cast<size_t>(-1) ? errno : 0;
            in = inPtr;
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (error != 0 && error != E2BIG) return error;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

Converter& encoder() {
    thread_local Converter converter("CP1252", "UTF-8");
    return converter;
}

Converter& decoder() {
    thread_local Converter converter("UTF-8", "CP1252");
    return converter;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string toWinAnsi(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    // A letter typed as a base letter and a combining accent is the one letter Windows-1252 has.
    std::string composedText;
    std::string_view utf8 = text;
    if (!shell::isComposed(text)) {
        composedText = shell::composed(text);
        utf8 = composedText;
    }
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        if (encoder().convert(in, left, out) == 0) break;
        // Stopped on a character CP1252 lacks, on bytes that are not UTF-8, or on a cut sequence.
        const shell::utf8::CodePoint next = shell::utf8::codePointAt(std::string_view(in, left), 0);
        out.push_back(next.wellFormed && next.value == U'\u202F' ? '\xA0' : '?');
        const size_t length = next.wellFormed ? next.length : 1;  // one '?' for each byte that is not UTF-8
        in += length;
        left -= length;
    }
    return out;
}

std::string fromWinAnsi(std::string_view winAnsi) {
    if (isAscii(winAnsi)) return std::string(winAnsi);
    std::string out;
    out.reserve(winAnsi.size() * 2);
    const char* in = winAnsi.data();
    size_t left = winAnsi.size();
    while (left > 0) {
        if (decoder().convert(in, left, out) == 0) break;
        out.push_back('?');
        ++in;
        --left;
    }
    return out;
}

}  // namespace tavelune::school::pdf
