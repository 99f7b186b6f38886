#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelune::shell {

// A rule reads one argument's value and answers the French refusal, or an empty text when the
// value fits. Null and a missing value always fit: whether a value is required is the command's
// own check, with its own sentence.
using ArgRule = std::function<std::string(const nlohmann::json& value)>;

namespace rule {

// Longest texts, in characters, per kind of text.
inline constexpr std::size_t kNameLength = 200;       // names, labels, titles, short codes
inline constexpr std::size_t kEmailLength = 254;
inline constexpr std::size_t kNoteLength = 10000;     // notes, descriptions, appreciations; any other text
inline constexpr std::size_t kBodyLength = 100000;    // certificate bodies
// The largest amount the number words, receipts and totals print exactly.
inline constexpr std::int64_t kMaxAriary = 999'999'999'999;
// How much of a refused input a message repeats.
inline constexpr std::size_t kQuotedLength = 80;

// A real calendar day "YYYY-MM-DD"; an empty or blank text fits.
ArgRule date(std::string label);
// A month "YYYY-MM"; an empty or blank text fits.
ArgRule month(std::string label);
// A finite whole number of ariary, given as a number or a numeric text (an empty text fits), from 0
// (or from 1 when `aboveZero`) to kMaxAriary.
ArgRule money(std::string label, bool aboveZero = false);
// A whole number from `min` to `max`, as a number or a numeric text (an empty text fits).
ArgRule count(std::string label, std::int64_t min, std::int64_t max);
// A number from 0 to 100, as a number or a numeric text (an empty text fits).
ArgRule percent(std::string label);
// A number that is finite and not negative (a minimum, a reduction), as a number or numeric text.
ArgRule notNegative(std::string label);
// One of `values` exactly; an empty text fits unless `emptyFits` is false.
ArgRule oneOf(std::string label, std::vector<std::string> values, bool emptyFits = true);
// A text of at most `maxCharacters` characters. A short one (at most kNameLength: a name, a label, a
// user name, a code) is one line: it refuses, between its surrounding blanks, control characters
// and the invisible characters that reorder or hide text (see isHiddenOrControl).
ArgRule text(std::string label, std::size_t maxCharacters);
// An e-mail address of at most kEmailLength characters, or an empty text.
ArgRule email(std::string label);
// Every text anywhere in the value (itself, or inside an object or array) held to kNoteLength: the
// rule of an argument that names none.
ArgRule anyTexts();
// Every listed field of an object (a form) under its own rule; the others as anyTexts.
ArgRule fields(std::vector<std::pair<std::string, ArgRule>> byField);
// Every element of an array under one rule.
ArgRule each(ArgRule element);
// Any value: for an argument the command checks in full itself (stored images, files).
ArgRule checkedByCommand();
// The rules in turn; the first refusal wins.
ArgRule all(std::vector<ArgRule> rules);

// Control characters (C0, DEL, C1) and invisible characters that reorder or hide text: the
// bidirectional marks, embeddings, overrides and isolates, zero-width spaces and joiners, the word
// joiner and the byte order mark. A name holding one can look like another name, or print reversed.
bool isHiddenOrControl(char32_t c);

// Every text of the arguments (nested ones too) in Unicode's composed form (NFC), before any rule
// reads them.
void composeTexts(nlohmann::json& value);
// Every text of the arguments without its NUL characters, once the rules have passed them (a name
// holding one is refused instead); line breaks and tabs stay.
void dropNulCharacters(nlohmann::json& value);

// The refused input as a message repeats it: between « », cut to kQuotedLength characters.
std::string quotedInput(std::string_view input);
// Characters of a UTF-8 text (code points), counted in one pass.
std::size_t characterCount(std::string_view text);
bool isCalendarDate(std::string_view text);
bool isCalendarMonth(std::string_view text);
// The web's rule for one valid e-mail address, of at most kEmailLength characters, checked in one pass.
bool isEmailAddress(std::string_view text);
// The number a value stands for when it is a number or a plain decimal text; nothing otherwise
// (an empty text is no number either).
std::optional<double> numberOf(const nlohmann::json& value);

}  // namespace rule
}  // namespace tavelune::shell
