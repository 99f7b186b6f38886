/*
 * Builds sort keys for two UTF-8 texts and compares them level by level. Each text is decoded to
 * code points, lowered, and split by keyOf into base-letter weights, accents and cases.
 * compareFrench then compares whole lists in that order, so a later level counts only when the
 * earlier ones tie over the full text. It keeps no state between calls, and both keys are rebuilt
 * on every comparison.
 */
#include "school/screens/payments/tracking/french_order.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tavelune::school {
namespace {

// One character's weights: its base letter(s), its accent, its case.
struct Weights {
    std::u32string base;  // lower-case base letters ("oe" for "œ")
    int accent = 0;
    int upper = 0;
};

// The numeric order is the sort order between texts with the same base letters, so moving a name
// here changes how ties are broken.
enum Accent { None = 0, Acute, Grave, Circumflex, Diaeresis, Tilde, Ring, Cedilla, Stroke, Ligature };

std::u32string decode(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes, and -1 marks a byte that can't
        // start a sequence. For "é", bytes C3 A9, extra is 1 and the code becomes (0x03 << 6) |
        // 0x29 = 0xE9.
        int extra = byte < 0x80 ? 0 : (byte >> 5) == 0x6 ? 1 : (byte >> 4) == 0xE ? 2 : (byte >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(byte);  // a broken sequence counts byte by byte
            ++i;
            continue;
        }
        char32_t code = extra == 0 ? byte : extra == 1 ? (byte & 0x1F) : extra == 2 ? (byte & 0x0F) : (byte & 0x07);
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

struct Folded {
    char32_t lower;
    const char* base;
    int accent;
};

// The accented letters of French and its neighbours, in lower case.
constexpr Folded kLetters[] = {
    {U'à', "a", Grave},     {U'á', "a", Acute},     {U'â', "a", Circumflex}, {U'ã', "a", Tilde},
    {U'ä', "a", Diaeresis}, {U'å', "a", Ring},      {U'æ', "ae", Ligature},  {U'ç', "c", Cedilla},
    {U'è', "e", Grave},     {U'é', "e", Acute},     {U'ê', "e", Circumflex}, {U'ë', "e", Diaeresis},
    {U'ì', "i", Grave},     {U'í', "i", Acute},     {U'î', "i", Circumflex}, {U'ï', "i", Diaeresis},
    {U'ñ', "n", Tilde},     {U'ò', "o", Grave},     {U'ó', "o", Acute},      {U'ô', "o", Circumflex},
    {U'õ', "o", Tilde},     {U'ö', "o", Diaeresis}, {U'ø', "o", Stroke},     {U'ù', "u", Grave},
    {U'ú', "u", Acute},     {U'û', "u", Circumflex}, {U'ü', "u", Diaeresis}, {U'ý', "y", Acute},
    {U'ÿ', "y", Diaeresis}, {U'œ', "oe", Ligature}, {U'ß', "ss", Ligature},
};

char32_t lowerOf(char32_t code, int& upper) {
    upper = 0;
    if (code >= U'A' && code <= U'Z') {
        upper = 1;
        return code + 32;
    }
    // Latin-1 capitals sit 32 below their small letters: É 0xC9 becomes é 0xE9. 0xD7 is the
    // multiplication sign and has no case.
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) {
        upper = 1;
        return code + 32;
    }
    // These two capitals lie outside Latin-1, so the offset of 32 doesn't hold for them.
    if (code == 0x152 || code == 0x178) {  // Œ, Ÿ
        upper = 1;
        return code == 0x152 ? U'œ' : U'ÿ';
    }
    return code;
}

// Primary weights: white space and punctuation below digits, digits below letters, other
// characters above the Latin letters.
std::uint32_t primaryOf(char32_t code) {
    if (code >= U'a' && code <= U'z') return 0x2000 + code;
    if (code >= U'0' && code <= U'9') return 0x1000 + code;
    // The typographic apostrophe gets the weight of the plain one, so names typed either way
    // compare equal.
    if (code == U'’') return U'\'';
    if (code < 0x80) return code;
    return 0x10000 + code;
}

struct Key {
    std::vector<std::uint32_t> primary;
    std::vector<int> accents;
    std::vector<int> cases;
};

Key keyOf(std::string_view text) {
    Key key;
    for (char32_t code : decode(text)) {
        int upper = 0;
        const char32_t lower = lowerOf(code, upper);
        const Folded* folded = nullptr;
        for (const Folded& letter : kLetters) {
            if (letter.lower == lower) folded = &letter;
        }
        if (folded) {
            // A ligature adds two primary weights but one accent and one case. "œ" thus ties with
            // "oe" on letters, then sorts after it because Ligature is above None.
            for (const char* c = folded->base; *c; ++c) key.primary.push_back(primaryOf(static_cast<char32_t>(*c)));
            key.accents.push_back(folded->accent);
        } else {
            key.primary.push_back(primaryOf(lower));
            key.accents.push_back(None);
        }
        key.cases.push_back(upper);
    }
    return key;
}

template <typename T>
int compareLists(const std::vector<T>& left, const std::vector<T>& right) {
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    // When one list is a prefix of the other, the shorter comes first.
    return left.size() == right.size() ? 0 : left.size() < right.size() ? -1 : 1;
}

}  // namespace

int compareFrench(std::string_view left, std::string_view right) {
    const Key a = keyOf(left);
    const Key b = keyOf(right);
    if (int order = compareLists(a.primary, b.primary)) return order;
    if (int order = compareLists(a.accents, b.accents)) return order;
    return compareLists(a.cases, b.cases);
}

}  // namespace tavelune::school
