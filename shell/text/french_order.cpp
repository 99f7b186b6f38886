/*
 * Orders UTF-8 texts by ICU's French collation, either pair by pair or through byte keys. Both
 * ways use the same per-thread collator with the same settings, which keeps their orders in
 * agreement. ICU failures surface as std::runtime_error.
 */
#include "shell/text/french_order.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tavelune::shell {
namespace {

std::unique_ptr<icu::Collator> openFrenchCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("fr"), status));
    if (collator) {
        collator->setStrength(icu::Collator::TERTIARY);
        // With normalization on, accents typed in a different but canonically equivalent order
        // still compare equal.
        collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    }
    if (U_FAILURE(status) || !collator)
        throw std::runtime_error(std::string("ICU cannot open the French collation: ") + u_errorName(status));
    return collator;
}

// A collator must not be used by two threads at once: each thread gets its own.
icu::Collator& frenchCollator() {
    // Opened at the thread's first call and kept until it ends; if opening throws, the next call
    // tries again.
    thread_local const std::unique_ptr<icu::Collator> collator = openFrenchCollator();
    return *collator;
}

}  // namespace

int compareFrench(std::string_view left, std::string_view right) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        frenchCollator().compareUTF8(icu::StringPiece(left.data(), static_cast<std::int32_t>(left.size())),
                                     icu::StringPiece(right.data(), static_cast<std::int32_t>(right.size())), status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU cannot compare two texts: ") + u_errorName(status));
    return order;
}

std::string frenchSortKey(std::string_view text) {
    // fromUTF8 replaces ill-formed bytes with U+FFFD, so a broken text still gets a key.
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::Collator& collator = frenchCollator();
    std::string key(std::max<std::size_t>(16, text.size() * 4), '\0');
    for (;;) {
        // getSortKey returns the full length it needs even when the buffer is too small, closing
        // zero included. A result of 40 against 16 bytes resizes the key to 40, and the second
        // pass fits.
        const std::int32_t needed = collator.getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                                        static_cast<std::int32_t>(key.size()));
        if (needed <= 0) throw std::runtime_error("ICU cannot make a sort key");
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed) - 1);  // without its closing zero byte
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

}  // namespace tavelune::shell
