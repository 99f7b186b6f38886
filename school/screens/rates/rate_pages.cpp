/*
 * Turns the HTML of the CNaPS and OSTIE pages into a date and numbers. Both parsers first reduce
 * the page to one line of visible text, then search it with patterns tied to the French wording,
 * and convert the first capture. The work is done on wide characters, so that an accented letter
 * counts as one character in the patterns and their length limits. A page that lacks one of its
 * two values fails as a whole with an AppError, so a caller gets both values or none.
 */
#include "school/screens/rates/rate_pages.hpp"

#include <charconv>
#include <optional>
#include <cmath>
#include <regex>

#include "shell/text/utf8.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

// The tests repeat these texts word for word, so a change of wording has to be made there as well.
constexpr const char* kCnapsUnrecognised = "La page officielle CNaPS est accessible, mais son format n’a pas été reconnu.";
constexpr const char* kOstieUnrecognised = "La page officielle OSTIE est accessible, mais son format n’a pas été reconnu.";

// Accented letters are left as they are, which is enough here because the searched tags and entity
// names are plain ASCII.
wchar_t lowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

// Where `needle` (lower-case ASCII) next stands in `text` from `from` on, ignoring ASCII case.
std::size_t findNoCase(const std::wstring& text, std::wstring_view needle, std::size_t from) {
    if (needle.size() > text.size()) return std::wstring::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lowerAscii(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::wstring::npos;
}

// Every element from its opening "<name" to the nearest closing tag after it becomes one blank.
std::wstring blankElements(const std::wstring& text, std::wstring_view opening, std::wstring_view closing) {
    std::wstring out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t start = findNoCase(text, opening, from);
        if (start == std::wstring::npos) break;
        // Searching from after the opening name gives the nearest closing tag, so in
        // "a<script>one</script>b<script>two</script>c" the "b" between the two scripts is kept.
        const std::size_t end = findNoCase(text, closing, start + opening.size());
        // An element that is not closed stays in the text, with all that follows it; blankTags
        // later removes just its tag, so "a<script>never closed" ends as "a never closed".
        if (end == std::wstring::npos) break;
        out.append(text, from, start - from);
        out.push_back(L' ');
        from = end + closing.size();
    }
    // When the text ends on a closing tag, `from` equals its size and nothing is added.
    out.append(text, from, std::wstring::npos);
    return out;
}

// A "<", at least one character other than ">", and a ">" become one blank.
std::wstring blankTags(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // "<>" is kept as text, and so is a "<" with no ">" after it, as in "x < y". A tag may run
        // over several lines, because the search for ">" does not stop at a line break.
        if (text[i] == L'<' && i + 1 < text.size() && text[i + 1] != L'>') {
            const std::size_t end = text.find(L'>', i + 1);
            if (end != std::wstring::npos) {
                out.push_back(L' ');
                i = end + 1;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Makes one pass and does not read a decoded character again, so "&amp;nbsp;" stays as written.
// Names match in any case, which means "&EACUTE;" also gives the small "é".
std::wstring decodeEntities(const std::wstring& text) {
    struct Entity {
        std::wstring_view name;
        wchar_t character;
    };
    static constexpr Entity entities[] = {
        {L"&nbsp;", L' '}, {L"&#160;", L' '}, {L"&eacute;", L'\u00e9'}, {L"&apos;", L'\''}, {L"&#39;", L'\''},
    };
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == L'&') {
            for (const Entity& entity : entities) {
                // The search looks forward through the text, so the result must be `i` itself: the
                // same entity further on is not the one being decoded here.
                if (findNoCase(text, entity.name, i) == i) {
                    out.push_back(entity.character);
                    i += entity.name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

// The white space of a web page's script engine: the ASCII blanks, the no-break spaces and the
// Unicode space separators.
bool isWhiteSpace(wchar_t c) {
    switch (c) {
        case L'\t': case L'\n': case L'\v': case L'\f': case L'\r': case L' ':
        case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            // This range holds the thin space U+2009, which may separate thousands.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// After this step every blank is an ordinary space, so the patterns' \s does not have to know the
// no-break spaces. "200", U+202F, "000" becomes "200 000".
std::wstring collapseWhiteSpace(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (isWhiteSpace(text[i])) {
            out.push_back(L' ');
            while (i < text.size() && isWhiteSpace(text[i])) ++i;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// The order matters. Scripts and styles go first, while their tags still mark where they end;
// otherwise their code would be left as visible text. White space goes last, because the steps
// before it add blanks of their own.
std::wstring wideTextOf(std::string_view html) {
    std::wstring text = shell::utf8::toWide(html);
    text = blankElements(text, L"<script", L"</script>");
    text = blankElements(text, L"<style", L"</style>");
    return collapseWhiteSpace(decodeEntities(blankTags(text)));
}

// The first capture of the first match, or nothing.
std::optional<std::wstring> firstCapture(const std::wstring& text, const std::wregex& pattern) {
    std::wsmatch match;
    if (!std::regex_search(text, match, pattern)) return std::nullopt;
    return match[1].str();
}

constexpr auto kPatternFlags = std::regex::ECMAScript | std::regex::icase;

// A number as the script engine reads a text of digits and one point; nothing when it is not one.
std::optional<double> decimalNumber(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The whole text must be used up: "1.5.2" stops at its second point and is refused, as is a
    // number too large for a double.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// An OSTIE share: its first comma read as the decimal point.
std::optional<double> shareNumber(const std::wstring& written) {
    std::string text = shell::utf8::fromWide(written);
    // "1,5" becomes "1.5". A second comma stays and makes decimalNumber refuse the text.
    if (const auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    return decimalNumber(text);
}

}  // namespace

std::string htmlToText(std::string_view html) { return shell::utf8::fromWide(wideTextOf(html)); }

// The day and month need two digits each, so "1/03/2026" gives empty text. Nothing is asked of the
// characters around the date: "101/03/2026" gives "2026-03-01".
std::string frenchDateToIso(std::string_view text) {
    static const std::regex date(R"(([0-9]{2})/([0-9]{2})/([0-9]{4}))");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, date)) return {};
    return match[3].str() + "-" + match[2].str() + "-" + match[1].str();
}

// Separators are dropped whatever they mean: "262.680" gives 262680, but "262 680,50" gives
// 26268050.
double digitsOnlyNumber(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    if (digits.empty()) return 0;
    double value = 0;
    // On a run of digits too long for a double, from_chars leaves `value` at 0, which
    // parseCnapsPage refuses like a missing wage.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

CnapsPageRates parseCnapsPage(std::string_view page) {
    // Both forms of the accented letter are spelled out because ignoring case depends on the
    // locale and may not join them. The capture takes digits, blanks, dots and commas and must be
    // followed by "Ar", so "200 000 MGA" does not match.
    static const std::wregex wagePattern(LR"(R(?:\u00e9|\u00c9)gime non agricole\s*:\s*([0-9\s.,]+)\s*Ar)", kPatternFlags);
    // Accepts the straight and the typographic apostrophe; "&#39;" and "&apos;" are already
    // straight ones by now.
    static const std::wregex datePattern(LR"(Date d(?:'|\u2019)effet\s*:\s*([0-9]{2}/[0-9]{2}/[0-9]{4}))", kPatternFlags);
    const std::wstring text = wideTextOf(page);
    const auto wage = firstCapture(text, wagePattern);
    const auto date = firstCapture(text, datePattern);
    // A missing wage becomes 0, so the test below covers it together with a page that says "0 Ar".
    const double wageValue = wage ? digitsOnlyNumber(shell::utf8::fromWide(*wage)) : 0;
    // A run of digits too long for a number is no wage either.
    if (wageValue == 0 || !std::isfinite(wageValue * 8) || !date) throw AppError(kCnapsUnrecognised);
    // A wage of 200 000 gives a ceiling of 1 600 000.
    return {frenchDateToIso(shell::utf8::fromWide(*date)), wageValue * 8};
}

OstiePageRates parseOstiePage(std::string_view page) {
    // "[^.]" keeps the share and "travailleurs" within one sentence, at most 180 characters apart.
    // A decimal point between them would break the match just as a full stop does.
    static const std::wregex employeePattern(LR"(cotisation dont\s*([0-9.,]+)\s*%[^.]{0,180}travailleurs)", kPatternFlags);
    // The share must be followed by "est pris" or "sont pris", so the employee's "1,5 % est à la
    // charge" is not mistaken for the employer's.
    static const std::wregex employerPattern(LR"(([0-9.,]+)\s*%\s*(?:est|sont)\s*pris[^.]{0,80}employeur)", kPatternFlags);
    const std::wstring text = wideTextOf(page);
    const auto employee = firstCapture(text, employeePattern);
    const auto employer = firstCapture(text, employerPattern);
    if (!employee || !employer) throw AppError(kOstieUnrecognised);
    // A share that is no number ("1.5.2", ",") is no share: the page is not recognised either.
    const auto employeeShare = shareNumber(*employee);
    const auto employerShare = shareNumber(*employer);
    if (!employeeShare || !employerShare) throw AppError(kOstieUnrecognised);
    return {*employeeShare, *employerShare};
}

}  // namespace tavelune::school
