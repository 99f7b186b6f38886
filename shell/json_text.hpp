#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/text/text_numbers.hpp"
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
    void digits(std::int64_t value);

    std::string out_;
    bool first_ = true;      // no value yet in the innermost array or object
    bool afterKey_ = false;  // the next value follows its key
};

// dump() of the value, as JsonText writes it.
std::string writeJson(const nlohmann::json& value);

// A long list of objects that all have the same keys travels with its keys written once, column
// by column: {"$columns":[[key…],[the first key's values…],[the second key's values…]…]}, each
// column's values in the order of the objects. The page's bridge client unpacks it into the same
// objects; a list costs about half the bytes, and a few long arrays read faster than many short
// ones.
inline constexpr const char* kPackedColumnsKey = "$columns";
inline constexpr std::size_t kPackedRowsFrom = 50;

// A hash of texts that looks a std::string key up by a string_view, without copying it first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The answer as the page receives it: packed when it is such a list, else as writeJson.
std::string writeAnswer(const nlohmann::json& value);

// A packed list may also carry, under "$shared", the distinct values of columns whose values
// repeat (a class, a date, a label): {"$columns":[…],"$shared":{"class_name":[v0,v1…]}}; such a
// column's value in a row is then the index of its value in that list.
inline constexpr const char* kSharedValuesKey = "$shared";

// Writes {"$columns":[keys, then one array of values per key]} from rows given one by one; the
// columns named in `shared` are written through share().
class PackedRows {
public:
    explicit PackedRows(const std::vector<std::string_view>& keys, const std::vector<std::string_view>& shared = {});

    // One row's values, given in key order.
    class Row {
    public:
        explicit Row(PackedRows& rows) : rows_(rows) {}
        Row& integer(std::int64_t value) { return next([&](JsonText& column) { column.integer(value); }); }
        Row& real(double value) { return next([&](JsonText& column) { column.real(value); }); }
        Row& string(std::string_view text) { return next([&](JsonText& column) { column.string(text); }); }
        Row& null() { return next([](JsonText& column) { column.null(); }); }
        Row& value(const nlohmann::json& value) { return next([&](JsonText& column) { column.value(value); }); }
        // Text already written as JSON, taken as one value.
        Row& written(std::string_view json) { return next([&](JsonText& column) { column.written(json); }); }

    private:
        template <class Write>
        Row& next(Write&& write) {
            write(rows_.columns_.at(rows_.nextColumn_++));
            return *this;
        }
        PackedRows& rows_;
    };
    Row row() {  // the row's values follow, then endRow()
        nextColumn_ = 0;
        return Row(*this);
    }
    void endRow() { ++count_; }
    // For lists whose values come at different times: the values of the column of key `key` (by
    // position), written apart; rowsWritten() then tells how many rows every column holds.
    JsonText& values(std::size_t key) { return columns_.at(key); }
    void rowsWritten(std::size_t count) { count_ = count; }
    // The index to write for a value of the shared column `column` (one of `shared`, by its
    // position there), given as JSON text; a value met for the first time is added to the list.
    std::int64_t share(std::size_t column, std::string_view json);
    // The same for a row's cell, as column() writes it: a text met before is found by its own
    // bytes, without being written as JSON again (a year's thousands of lines share a few dates).
    std::int64_t shareCell(std::size_t column, const storage::RowView& row, int cell);
    std::size_t count() const { return count_; }
    std::string take();  // "[]" when no row was written

private:
    struct SharedColumn {
        std::string key;
        JsonText values;
        TextNumbers indexOf;  // a value's index is its number
        std::optional<std::uint32_t> last;  // the value shared last
        // The index of each text cell shared, by the number of the cell's bytes; the one shared last.
        TextNumbers textCells;
        std::vector<std::int64_t> indexOfText;
        std::optional<std::uint32_t> lastText;
    };
    JsonText keys_;
    std::vector<JsonText> columns_;
    std::size_t nextColumn_ = 0;
    std::size_t count_ = 0;
    std::vector<SharedColumn> shared_;
    JsonText scratch_;
};

// The objects of a packed answer (anything else as it is): what the page reads.
nlohmann::json unpackAnswer(nlohmann::json answer);

}  // namespace tavelune::shell
