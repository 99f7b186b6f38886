#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/connection.hpp"

namespace tavelune::shell {

// Writes answers as JSON text, byte for byte as nlohmann's dump() (compact, UTF-8 kept, an
// ill-formed byte run replaced by U+FFFD), but several times faster on the long lists the screens
// load: runs of ordinary characters are copied whole instead of being decoded one byte at a time.
class JsonText {
public:
    JsonText() = default;
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    JsonText& beginArray() { return open('['); }
    JsonText& endArray() { return close(']'); }
    JsonText& beginObject() { return open('{'); }
    JsonText& endObject() { return close('}'); }
    // An object's key; the value written next belongs to it.
    JsonText& key(std::string_view name);

    JsonText& string(std::string_view text);
    JsonText& integer(std::int64_t value);
    JsonText& real(double value);  // as nlohmann writes a floating-point number
    JsonText& null();
    JsonText& boolean(bool value);
    JsonText& value(const nlohmann::json& value);
    // A row's column, as select() would answer it.
    JsonText& column(const storage::RowView& row, int column);
    // Text already written as JSON by another JsonText, taken as one value.
    JsonText& written(std::string_view json);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    // Starts again from nothing, keeping the room already taken: for a scratch text written again
    // and again.
    void clear() {
        out_.clear();
        first_ = true;
        afterKey_ = false;
    }

private:
    JsonText& open(char bracket);
    JsonText& close(char bracket);
    void separate();
    void quoted(std::string_view text);

    std::string out_;
    bool first_ = true;      // no value yet in the innermost array or object
    bool afterKey_ = false;  // the next value follows its key
};

// dump() of the value, as JsonText writes it.
std::string writeJson(const nlohmann::json& value);

// A long list of objects that all have the same keys travels with its keys written once:
// {"$rows":[[key…],[value…],[value…]…]}, one array of values per object, in key order. The page's
// bridge client unpacks it into the same objects, so a list costs about half the bytes.
inline constexpr const char* kPackedRowsKey = "$rows";
inline constexpr std::size_t kPackedRowsFrom = 50;

// A hash of texts that looks a std::string key up by a string_view, without copying it first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The answer as the page receives it: packed when it is such a list, else as writeJson.
std::string writeAnswer(const nlohmann::json& value);

// A packed list may also carry, under "$shared", the distinct values of columns whose values
// repeat (a class, a date, a label): {"$rows":[…],"$shared":{"class_name":[v0,v1…]}}; such a
// column's value in a row is then the index of its value in that list.
inline constexpr const char* kSharedValuesKey = "$shared";

// Writes {"$rows":[keys, then one values array per row]} from rows given one by one; the columns
// named in `shared` are written through share().
class PackedRows {
public:
    explicit PackedRows(std::initializer_list<std::string_view> keys, std::initializer_list<std::string_view> shared = {});
    JsonText& row() { return out_.beginArray(); }  // the row's values follow, then endRow()
    void endRow() {
        out_.endArray();
        ++count_;
    }
    // The index to write for a value of the shared column `column` (one of `shared`, by its
    // position there), given as JSON text; a value met for the first time is added to the list.
    std::int64_t share(std::size_t column, std::string_view json);
    std::size_t count() const { return count_; }
    std::string take();  // "[]" when no row was written

private:
    struct SharedColumn {
        std::string key;
        JsonText values;
        std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>> indexOf;
    };
    JsonText out_;
    std::size_t count_ = 0;
    std::vector<SharedColumn> shared_;
};

// The objects of a packed answer (anything else as it is): what the page reads.
nlohmann::json unpackAnswer(nlohmann::json answer);

}  // namespace tavelune::shell
