/*
 * Builds the checks that command arguments pass through. Each factory returns a closure that takes
 * a JSON value and answers an empty text when it fits, or the French refusal to show. Simple rules
 * judge one value; fields, each and all combine other rules and stop at the first refusal. Simple
 * rules mostly let through null and values of a type they don't judge, so a rule does not make an
 * argument required. composeTexts and dropNulCharacters are separate: they rewrite the texts of a
 * value in place.
 */
#include "shell/arg_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shell/text/composed.hpp"
#include "shell/text/page_text.hpp"
#include "shell/text/utf8.hpp"

namespace tavelune::shell::rule {
namespace {

using Json = nlohmann::json;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The caller must have checked the digits. Nothing guards against overflow, which the four digits
// of a year can't reach.
int digitsValue(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The positions must lie within the text, so callers test the size first.
bool allDigits(std::string_view text, std::initializer_list<std::size_t> positions) {
    for (std::size_t i : positions) {
        if (!isDigit(text[i])) return false;
    }
    return true;
}

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Only ASCII blanks are removed, and the result is a view into the given text.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool isEmptyText(const Json& value) { return value.is_string() && trimmed(value.get_ref<const std::string&>()).empty(); }

// How a refused value is repeated: a text between « », anything else as JSON writes it.
std::string shown(const Json& value) {
    if (value.is_string()) return quotedInput(value.get_ref<const std::string&>());
    return quotedInput(value.dump());
}

// A numeric rule: null and an empty text fit; anything else must be a number.
template <class Check>
ArgRule numeric(std::string refusal, Check check) {
    return [refusal = std::move(refusal), check](const Json& value) -> std::string {
        if (value.is_null() || isEmptyText(value)) return {};
        const auto number = numberOf(value);
        // isfinite is needed because from_chars reads "inf" and "nan" as numbers.
        if (!number || !std::isfinite(*number) || !check(*number)) return refusal;
        return {};
    };
}

// Judges the value and not its spelling: "12.0" and "1e3" are whole.
bool isWhole(double number) { return std::floor(number) == number; }

bool isLocalCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) return true;
    return std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

bool isLabelCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c); }

// Whether the text, between its surrounding blanks, holds a character a one-line name refuses.
bool holdsHiddenOrControl(std::string_view text) {
    const std::string_view inner = trimmedOfBlanks(text);
    for (std::size_t at = 0; at < inner.size();) {
        const utf8::CodePoint next = utf8::codePointAt(inner, at);
        // Malformed bytes are stepped over, not refused. The loop ends only because each step
        // moves forward by the length codePointAt reports.
        if (next.wellFormed && isHiddenOrControl(next.value)) return true;
        at += next.length;
    }
    return false;
}

std::string withoutNul(std::string text) {
    std::erase(text, '\0');
    return text;
}

}  // namespace

// Counts the bytes that do not continue a character: "é" takes two bytes, C3 A9, and only the
// first counts.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool isHiddenOrControl(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x061C || c == 0x200E || c == 0x200F) return true;  // bidirectional marks
    if (c >= 0x202A && c <= 0x202E) return true;                 // embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069) return true;                 // isolates
    if (c >= 0x200B && c <= 0x200D) return true;                 // zero-width space and joiners
    return c == 0x2060 || c == 0xFEFF;                           // word joiner, byte order mark
}

// Walks arrays and objects down to their texts. In an object only the values are rewritten; the
// keys stay as they are. Texts already composed are left untouched.
void composeTexts(Json& value) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        if (!isComposed(text)) text = composed(text);
        return;
    }
    if (!value.is_structured()) return;
    for (Json& item : value) composeTexts(item);
}

// Same walk as composeTexts. A text without a NUL is not rebuilt.
void dropNulCharacters(Json& value) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        if (text.find('\0') != std::string::npos) text = withoutNul(std::move(text));
        return;
    }
    if (!value.is_structured()) return;
    for (Json& item : value) dropNulCharacters(item);
}

// Cuts after kQuotedLength characters, taking the continuation bytes along with their lead byte so
// that the refusal never ends in half a character. The ellipsis appears only when something was
// cut.
std::string quotedInput(std::string_view input) {
    std::size_t end = 0, characters = 0;
    while (end < input.size() && characters < kQuotedLength) {
        ++end;
        while (end < input.size() && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80) ++end;
        ++characters;
    }
    std::string out = "« " + std::string(input.substr(0, end));
    if (end < input.size()) out += "…";
    return out + " »";
}

bool isCalendarDate(std::string_view text) {
    // The size test comes first because the fixed positions below rely on it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    if (!allDigits(text, {0, 1, 2, 3, 5, 6, 8, 9})) return false;
    const int year = digitsValue(text.substr(0, 4));
    const int month = digitsValue(text.substr(5, 2));
    const int day = digitsValue(text.substr(8, 2));
    if (month < 1 || month > 12 || day < 1) return false;
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // "2023-02-29" is refused since 2023 is no leap year and lengths[1] is 28; "2024-02-29" fits.
    return day <= (month == 2 && isLeapYear(year) ? 29 : lengths[month - 1]);
}

bool isCalendarMonth(std::string_view text) {
    if (text.size() != 7 || text[4] != '-' || !allDigits(text, {0, 1, 2, 3, 5, 6})) return false;
    const int month = digitsValue(text.substr(5, 2));
    return month >= 1 && month <= 12;
}

bool isEmailAddress(std::string_view text) {
    if (text.size() > kEmailLength) return false;
    // The first @ splits the address. A second one lands in the domain, where no label accepts it.
    const auto at = text.find('@');
    if (at == 0 || at == std::string_view::npos) return false;
    for (char c : text.substr(0, at)) {
        if (!isLocalCharacter(c)) return false;
    }
    // The domain: labels of 1 to 63 letters, digits and inner hyphens, separated by single dots.
    const std::string_view domain = text.substr(at + 1);
    std::size_t labelStart = 0;
    // Running one step past the end closes the last label like a dot would. "a@" and "a@b..c" both
    // produce an empty label and are refused, while a domain of a single label fits.
    for (std::size_t i = 0; i <= domain.size(); ++i) {
        if (i < domain.size() && domain[i] != '.') {
            if (!isLabelCharacter(domain[i]) && domain[i] != '-') return false;
            continue;
        }
        const std::string_view label = domain.substr(labelStart, i - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        labelStart = i + 1;
    }
    return true;
}

std::optional<double> numberOf(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string_view text = trimmed(value.get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    // from_chars accepts no leading plus sign, so it is stepped over here; blanks are already gone
    // for the same reason.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    double number = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
    // The whole text must be used: "12 kg" and "1,5" stop early and are not numbers. The decimal
    // sign is a point whatever the locale.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// Blank texts fit, but a real date is checked untrimmed, so " 2024-01-01" is refused for its
// eleven characters.
ArgRule date(std::string label) {
    return [label = std::move(label)](const Json& value) -> std::string {
        if (!value.is_string() || isEmptyText(value)) return {};
        if (isCalendarDate(value.get_ref<const std::string&>())) return {};
        return label + " : " + shown(value) + " n’est pas une date valide (AAAA-MM-JJ).";
    };
}

ArgRule month(std::string label) {
    return [label = std::move(label)](const Json& value) -> std::string {
        if (!value.is_string() || isEmptyText(value)) return {};
        if (isCalendarMonth(value.get_ref<const std::string&>())) return {};
        return label + " : " + shown(value) + " n’est pas un mois valide (AAAA-MM).";
    };
}

// The upper limit is spelled out in the refusal while the check uses kMaxAriary; change the two
// together.
ArgRule money(std::string label, bool aboveZero) {
    const double lowest = aboveZero ? 1 : 0;
    return numeric(label + " : saisissez un nombre entier d’ariary de " + (aboveZero ? "1" : "0") +
                       " à 999 999 999 999 Ar.",
                   [lowest](double n) { return isWhole(n) && n >= lowest && n <= static_cast<double>(kMaxAriary); });
}

// Both bounds are included. They are compared as doubles, which hold whole numbers exactly up to
// 2^53.
ArgRule count(std::string label, std::int64_t min, std::int64_t max) {
    return numeric(label + " : saisissez un nombre entier de " + std::to_string(min) + " à " + std::to_string(max) + ".",
                   [min, max](double n) {
                       return isWhole(n) && n >= static_cast<double>(min) && n <= static_cast<double>(max);
                   });
}

// Fractions fit: 12.5 is accepted.
ArgRule percent(std::string label) {
    return numeric(label + " : saisissez un pourcentage de 0 à 100.", [](double n) { return n >= 0 && n <= 100; });
}

ArgRule notNegative(std::string label) {
    return numeric(label + " : saisissez un nombre positif ou nul.",
                   [](double n) { return n >= 0 && n <= static_cast<double>(kMaxAriary); });
}

// Choices are compared exactly, case and blanks included. emptyFits lets through "" but not " ",
// and a number is refused even when its digits spell a choice.
ArgRule oneOf(std::string label, std::vector<std::string> values, bool emptyFits) {
    return [label = std::move(label), values = std::move(values), emptyFits](const Json& value) -> std::string {
        if (value.is_null()) return {};
        if (emptyFits && value.is_string() && value.get_ref<const std::string&>().empty()) return {};
        if (value.is_string()) {
            for (const auto& allowed : values) {
                if (allowed == value.get_ref<const std::string&>()) return {};
            }
        }
        return label + " : " + shown(value) + " ne fait pas partie des choix proposés.";
    };
}

ArgRule text(std::string label, std::size_t maxCharacters) {
    return [label = std::move(label), maxCharacters](const Json& value) -> std::string {
        if (!value.is_string()) return {};
        const std::string& given = value.get_ref<const std::string&>();
        if (characterCount(given) > maxCharacters) {
            return label + " : le texte dépasse " + std::to_string(maxCharacters) + " caractères.";
        }
        // Short limits mark one-line fields, where line breaks and invisible characters are
        // refused; rules with a longer limit keep their line breaks.
        if (maxCharacters <= kNameLength && holdsHiddenOrControl(given)) {
            return label + " : retirez les caractères invisibles ou de contrôle (retour à la ligne, tabulation, "
                           "marque de sens d’écriture).";
        }
        return {};
    };
}

ArgRule email(std::string label) {
    return [label = std::move(label)](const Json& value) -> std::string {
        if (!value.is_string()) return {};
        // Blanks around the address are tolerated here, as isEmailAddress itself would refuse
        // them.
        const std::string_view address = trimmed(value.get_ref<const std::string&>());
        if (address.empty()) return {};
        if (isEmailAddress(address)) return {};
        return label + " : " + shown(value) + " n’est pas une adresse e-mail valide.";
    };
}

ArgRule anyTexts() {
    // Static, so it is built once and the closure can use it without capturing it.
    static const ArgRule one = text("Texte", kNoteLength);
    return [](const Json& value) -> std::string {
        if (value.is_string()) return one(value);
        if (!value.is_structured()) return {};
        for (const Json& item : value) {
            // Calling the factory again is how the closure recurses into nested lists and objects.
            // Object keys are not checked.
            if (std::string refusal = anyTexts()(item); !refusal.empty()) return refusal;
        }
        return {};
    };
}

// Listed fields are checked first, in the order of the list and not of the form, which decides the
// refusal shown when several fields are wrong. A missing field is skipped; one present as null
// still goes to its rule.
ArgRule fields(std::vector<std::pair<std::string, ArgRule>> byField) {
    return [byField = std::move(byField)](const Json& value) -> std::string {
        // A value that is no form (a text where a list of forms is expected) still has its texts held.
        if (!value.is_object()) return anyTexts()(value);
        for (const auto& [key, check] : byField) {
            const auto found = value.find(key);
            if (found == value.end()) continue;
            if (std::string refusal = check(*found); !refusal.empty()) return refusal;
        }
        for (const auto& [key, item] : value.items()) {
            const bool listed = std::any_of(byField.begin(), byField.end(), [&](const auto& f) { return f.first == key; });
            // A listed field has had its own rule and is not held to anyTexts as well, so listing
            // it with checkedByCommand lifts the general text limit from it.
            if (listed) continue;
            if (std::string refusal = anyTexts()(item); !refusal.empty()) return refusal;
        }
        return {};
    };
}

// A value that is no list fits; the same element rule is applied to each item.
ArgRule each(ArgRule element) {
    return [element = std::move(element)](const Json& value) -> std::string {
        if (!value.is_array()) return {};
        for (const Json& item : value) {
            if (std::string refusal = element(item); !refusal.empty()) return refusal;
        }
        return {};
    };
}

// Accepts any value and leaves the judgement to the command.
ArgRule checkedByCommand() {
    return [](const Json&) { return std::string(); };
}

// Order matters: a later rule runs only when the earlier ones accepted the value. An empty list
// accepts everything.
ArgRule all(std::vector<ArgRule> rules) {
    return [rules = std::move(rules)](const Json& value) -> std::string {
        for (const auto& check : rules) {
            if (std::string refusal = check(value); !refusal.empty()) return refusal;
        }
        return {};
    };
}

}  // namespace tavelune::shell::rule
