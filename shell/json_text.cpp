#include "shell/json_text.hpp"

#include <charconv>
#include <cstring>

#include "shell/text/utf8.hpp"

namespace tavelune::shell {
namespace {

// Bytes that JSON writes as they are: printable ASCII but the quote and the backslash.
constexpr bool plainAscii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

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
    // A text that is not well-formed UTF-8 is left to nlohmann, whose replacement rule is the
    // reference; every other text is copied run by run.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const utf8::CodePoint c = utf8::codePointAt(text, i);
        if (!c.wellFormed) {
            out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
        i += c.length;
    }
    out_ += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = bytes[i];
        if (plainAscii(c) || c >= 0x80) continue;
        out_.append(text.data() + run, i - run);
        escapeControl(out_, c);
        run = i + 1;
    }
    out_.append(text.data() + run, text.size() - run);
    out_ += '"';
}

JsonText& JsonText::string(std::string_view text) {
    separate();
    quoted(text);
    return *this;
}

JsonText& JsonText::integer(std::int64_t value) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
}

JsonText& JsonText::real(double value) {
    separate();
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
    JsonText out;
    out.beginObject().key(kPackedRowsKey).beginArray().beginArray();
    for (auto key = value.front().begin(); key != value.front().end(); ++key) out.string(key.key());
    out.endArray();
    for (const auto& row : value) {
        out.beginArray();
        for (const auto& field : row) out.value(field);
        out.endArray();
    }
    return out.endArray().endObject().take();
}

PackedRows::PackedRows(std::initializer_list<std::string_view> keys, std::initializer_list<std::string_view> shared) {
    out_.beginObject().key(kPackedRowsKey).beginArray().beginArray();
    for (std::string_view key : keys) out_.string(key);
    out_.endArray();
    for (std::string_view key : shared) shared_.push_back({std::string(key), {}, {}});
    for (SharedColumn& column : shared_) column.values.beginArray();
}

std::int64_t PackedRows::share(std::size_t column, std::string_view json) {
    SharedColumn& shared = shared_.at(column);
    if (const auto found = shared.indexOf.find(json); found != shared.indexOf.end()) return found->second;
    const auto index = static_cast<std::int64_t>(shared.indexOf.size());
    shared.indexOf.emplace(std::string(json), index);
    shared.values.written(json);
    return index;
}

std::string PackedRows::take() {
    if (count_ == 0) return "[]";
    out_.endArray();
    if (!shared_.empty()) {
        out_.key(kSharedValuesKey).beginObject();
        for (SharedColumn& shared : shared_) out_.key(shared.key).written(shared.values.endArray().text());
        out_.endObject();
    }
    return out_.endObject().take();
}

nlohmann::json unpackAnswer(nlohmann::json answer) {
    if (!answer.is_object() || !answer.contains(kPackedRowsKey)) return answer;
    const bool withShared = answer.contains(kSharedValuesKey);
    if (answer.size() != (withShared ? 2u : 1u)) return answer;
    const nlohmann::json& packed = answer[kPackedRowsKey];
    const nlohmann::json shared = withShared ? answer[kSharedValuesKey] : nlohmann::json::object();
    nlohmann::json rows = nlohmann::json::array();
    const nlohmann::json& keys = packed.at(0);
    for (std::size_t r = 1; r < packed.size(); ++r) {
        nlohmann::json row = nlohmann::json::object();
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string key = keys[k].get<std::string>();
            const nlohmann::json& value = packed[r].at(k);
            row[key] = shared.contains(key) ? shared[key].at(value.get<std::size_t>()) : value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tavelune::shell
