/*
 * Builds JSON text by appending to one string, and on top of that packs long lists of like objects
 * by column and unpacks them. Values and keys get their commas through separate(), so callers give
 * them in document order and write no commas. writeAnswer() hands a list that qualifies to
 * PackedRows, which fills one JsonText per key and joins them in take(). A shared column holds
 * indexes into a list of distinct values, which share() and shareCell() extend as new values come.
 * unpackAnswer() does the reverse on parsed JSON.
 */
#include "shell/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shell/text/utf8.hpp"

namespace tavelune::shell {
namespace {

// Bytes that JSON writes as they are: printable ASCII but the quote and the backslash.
constexpr bool plainAscii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Whether any of eight bytes is not plain ASCII: a control character, the quote, the backslash or a
// byte of a character beyond ASCII (each test is exact for the word as a whole).
constexpr bool needsALook(std::uint64_t eight) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // Subtracting n sets the high bit of a byte below n: 0x1f - 0x20 gives 0xff, while 0x41 - 0x20
    // gives 0x21. ~eight drops bytes that had that bit already. A borrow can mark the next byte
    // wrongly, but only when a lower byte truly matched.
    const auto hasByteBelow = [&](std::uint64_t n) { return (eight - ones * n) & ~eight & highs; };
    const auto hasByte = [&](std::uint64_t n) {
        // A byte equal to n becomes zero here, and zero is the one value below 1, so the same
        // subtraction finds it.
        const std::uint64_t differs = eight ^ (ones * n);
        return (differs - ones) & ~differs & highs;
    };
    return ((eight & highs) | hasByteBelow(0x20) | hasByte('"') | hasByte('\\')) != 0;
}

void escapeControl(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0x0f]};
            out.append(escaped, sizeof escaped);
        }
    }
}

}  // namespace

void JsonText::separate() {
    // key() has already placed the comma and the colon, so the value after it adds nothing.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) out_ += ',';
    first_ = false;
}

JsonText& JsonText::open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
    return *this;
}

JsonText& JsonText::close(char bracket) {
    out_ += bracket;
    // The closed array or object is itself a value of the one around it, so a comma must precede
    // what follows. That is why one flag is enough, without a stack.
    first_ = false;
    return *this;
}

JsonText& JsonText::key(std::string_view name) {
    separate();
    quoted(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

void JsonText::quoted(std::string_view text) {
    // Copied run by run in one pass, eight bytes at a time while none needs a look. A text that is
    // not well-formed UTF-8 is left to nlohmann, whose replacement rule is the reference.
    const std::size_t start = out_.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    out_ += '"';
    // Start of the bytes read but not copied yet; they are appended only before an escape or at
    // the end.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size()) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes + i, sizeof eight);
            if (!needsALook(eight)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (!plainAscii(c)) {
                out_.append(text.data() + run, i - run);
                escapeControl(out_, c);
                run = i + 1;
            }
            ++i;
            continue;
        }
        const utf8::CodePoint point = utf8::codePointAt(text, i);
        if (!point.wellFormed) {
            // Drops the opening quote and the runs copied so far, since dump writes the whole
            // string again with its own quotes.
            out_.resize(start);
            out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
        i += point.length;
    }
    out_.append(text.data() + run, text.size() - run);
    out_ += '"';
}

JsonText& JsonText::string(std::string_view text) {
    separate();
    quoted(text);
    return *this;
}

void JsonText::digits(std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.append(text, end);
}

JsonText& JsonText::integer(std::int64_t value) {
    separate();
    digits(value);
    return *this;
}

JsonText& JsonText::real(double value) {
    separate();
    // A whole number of up to 15 digits (most amounts) is written as dump writes it, its digits
    // then ".0", without a serializer of its own; -0.0 and every other number go through dump.
    if (std::abs(value) < 1e15 && std::trunc(value) == value && !(value == 0 && std::signbit(value))) {
        // Below 1e15 the cast is exact and in range. NaN and the infinities fail that bound and
        // reach dump, which writes null.
        digits(static_cast<std::int64_t>(value));
        out_ += ".0";
        return *this;
    }
    out_ += nlohmann::json(value).dump();
    return *this;
}

JsonText& JsonText::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonText& JsonText::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonText& JsonText::value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::object:
            beginObject();
            for (auto item = value.begin(); item != value.end(); ++item) {
                key(item.key());
                this->value(*item);
            }
            return endObject();
        case Type::array:
            beginArray();
            for (const auto& item : value) this->value(item);
            return endArray();
        case Type::string: return string(value.get_ref<const std::string&>());
        case Type::number_integer: return integer(value.get<std::int64_t>());
        case Type::boolean: return boolean(value.get<bool>());
        case Type::null: return null();
        default:
            // Unsigned, floating-point, binary and discarded values keep nlohmann's own writing.
            separate();
            // dump adds no comma, so separate() has to run first. Unsigned numbers come here
            // because those above the int64 range would not survive integer().
            out_ += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return *this;
    }
}

JsonText& JsonText::column(const storage::RowView& row, int column) {
    using Type = storage::RowView::Type;
    switch (row.type(column)) {
        case Type::Integer: return integer(row.integer(column));
        case Type::Real: return real(row.real(column));
        case Type::Text:
        case Type::Blob: return string(row.text(column));
        case Type::Null: return null();
    }
    return null();
}

JsonText& JsonText::written(std::string_view json) {
    separate();
    // Appended unchecked: json must be one complete value, or the commas and brackets around it no
    // longer match.
    out_.append(json);
    return *this;
}

std::string writeJson(const nlohmann::json& value) {
    JsonText text;
    text.value(value);
    return text.take();
}

}  // namespace tavelune::shell

namespace tavelune::shell {
namespace {

bool sameKeys(const nlohmann::json& a, const nlohmann::json& b) {
    if (!b.is_object() || a.size() != b.size()) return false;
    // nlohmann keeps objects sorted by key, so equal key sets line up pair by pair without a
    // lookup. The sizes were compared first, so y cannot run past its end.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x.key() != y.key()) return false;
    }
    return true;
}

bool isRowList(const nlohmann::json& value) {
    if (!value.is_array() || value.size() < kPackedRowsFrom || !value.front().is_object()) return false;
    for (const auto& row : value) {
        if (!sameKeys(value.front(), row)) return false;
    }
    return true;
}

}  // namespace

std::string writeAnswer(const nlohmann::json& value) {
    if (!isRowList(value)) return writeJson(value);
    std::vector<std::string_view> keys;
    for (auto key = value.front().begin(); key != value.front().end(); ++key) keys.push_back(key.key());
    PackedRows out(keys);
    for (const auto& row : value) {
        PackedRows::Row values = out.row();
        // Sorted keys again: a row's fields come in the order of keys, so position alone picks the
        // column.
        for (const auto& field : row) values.value(field);
        out.endRow();
    }
    return out.take();
}

PackedRows::PackedRows(const std::vector<std::string_view>& keys, const std::vector<std::string_view>& shared)
    : columns_(keys.size()) {
    keys_.beginArray();
    for (std::string_view key : keys) keys_.string(key);
    keys_.endArray();
    // These arrays stay open while rows are added; take() closes them.
    for (JsonText& column : columns_) column.beginArray();
    for (std::string_view key : shared) {
        SharedColumn column;
        column.key = key;
        shared_.push_back(std::move(column));
    }
    for (SharedColumn& column : shared_) column.values.beginArray();
}

std::int64_t PackedRows::share(std::size_t column, std::string_view json) {
    SharedColumn& shared = shared_.at(column);
    // Rows in order often repeat the value of the row before (a date, a class): no lookup then.
    if (shared.last && shared.indexOf.text(*shared.last) == json) return *shared.last;
    // A new text gets the next number and is appended at once, so number and position in values
    // agree: "6e A", null, "6e A", "5e" give 0, 1, 0, 2.
    const TextNumbers::Found found = shared.indexOf.number(json);
    if (found.isNew) shared.values.written(json);
    shared.last = found.number;
    return found.number;
}

std::int64_t PackedRows::shareCell(std::size_t column, const storage::RowView& row, int cell) {
    SharedColumn& shared = shared_.at(column);
    scratch_.clear();
    // Other types are compared by their JSON, where the number 12 and the text "12" stay apart.
    if (row.type(cell) != storage::RowView::Type::Text) return share(column, scratch_.column(row, cell).text());
    const std::string_view text = row.text(cell);
    if (shared.lastText && shared.textCells.text(*shared.lastText) == text) return shared.indexOfText[*shared.lastText];
    const TextNumbers::Found found = shared.textCells.number(text);
    // Different bytes may share an index, because ill-formed texts can give the same JSON once
    // replaced. So the cell's number leads through indexOfText to the index rather than being it.
    if (found.isNew) shared.indexOfText.push_back(share(column, scratch_.string(text).text()));
    shared.lastText = found.number;
    return shared.indexOfText[found.number];
}

std::string PackedRows::take() {
    // The count matters only here: it is not written, and the unpacker takes the number of rows
    // from the first column's length.
    if (count_ == 0) return "[]";
    std::size_t bytes = keys_.text().size() + 64;
    for (const JsonText& column : columns_) bytes += column.text().size() + 2;
    for (const SharedColumn& shared : shared_) bytes += shared.key.size() + shared.values.text().size() + 8;
    JsonText out;
    out.reserve(bytes);
    out.beginObject().key(kPackedColumnsKey).beginArray().written(keys_.text());
    // endArray() changes the column itself, so take() can be called only once.
    for (JsonText& column : columns_) out.written(column.endArray().text());
    out.endArray();
    if (!shared_.empty()) {
        out.key(kSharedValuesKey).beginObject();
        for (SharedColumn& shared : shared_) out.key(shared.key).written(shared.values.endArray().text());
        out.endObject();
    }
    return out.endObject().take();
}

nlohmann::json unpackAnswer(nlohmann::json answer) {
    if (!answer.is_object() || !answer.contains(kPackedColumnsKey)) return answer;
    const bool withShared = answer.contains(kSharedValuesKey);
    // One more key beside these, such as "more", makes the object an ordinary answer, which goes
    // back unchanged.
    if (answer.size() != (withShared ? 2u : 1u)) return answer;
    const nlohmann::json& packed = answer[kPackedColumnsKey];
    const nlohmann::json shared = withShared ? answer[kSharedValuesKey] : nlohmann::json::object();
    const nlohmann::json& keys = packed.at(0);
    const std::size_t count = keys.empty() ? 0 : packed.at(1).size();
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t r = 0; r < count; ++r) {
        nlohmann::json row = nlohmann::json::object();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string key = keys[k].get<std::string>();
            const nlohmann::json& value = packed.at(k + 1).at(r);
            // With indexes [0,0,1,2] and the shared list ["6e A",null,"5e"], the third row gets
            // null.
            row[key] = shared.contains(key) ? shared[key].at(value.get<std::size_t>()) : value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tavelune::shell
