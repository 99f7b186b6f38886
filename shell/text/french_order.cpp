#include "shell/text/french_order.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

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
        collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    }
    if (U_FAILURE(status) || !collator)
        throw std::runtime_error(std::string("ICU cannot open the French collation: ") + u_errorName(status));
    return collator;
}

// A collator must not be used by two threads at once: each thread gets its own.
icu::Collator& frenchCollator() {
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

}  // namespace tavelune::shell
