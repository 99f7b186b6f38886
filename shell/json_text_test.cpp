/*
 * Checks the JSON writer against nlohmann's own dump(), and the packed lists by unpacking them.
 * reference() is the yardstick for single values, over chosen cases and random ones whose fixed
 * seeds let a failure be repeated. The packed tests pass the text through unpackAnswer() and
 * compare the result with the objects given. The last test sends the cells of a SQLite query
 * through shareCell() and share() side by side.
 */
#include "shell/json_text.hpp"

#include "storage/test_support/test_database.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include <random>
#include <regex>

namespace tavelune::shell {
namespace {

using Json = nlohmann::json;

// Without the replace handler, dump would throw on the ill-formed strings in the cases below.
std::string reference(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(JsonText, WritesEveryValueAsDumpDoes) {
    // -9007199254740993 would change if it passed through a double, and 18446744073709551615 does
    // not fit an int64. The length given with "a\0b" keeps its zero byte, which would otherwise
    // end the text. The ill-formed strings take the way through dump in quoted().
    const std::vector<Json> cases = {
        nullptr, true, false, 0, -1, 42, std::int64_t{-9007199254740993}, std::uint64_t{18446744073709551615ULL},
        0.0, -0.0, 1.5, 150000.0, 1e20, 1e-7, 0.1 + 0.2, "", "Élève « Rabe » · n° 12 — l’école…",
        std::string("a\0b", 3), "\"\\/\b\f\n\r\t\x01\x1f\x7f", "\xC3(", "\xFF\xFE", "abc\xE2\x82", "\xED\xA0\x80",
        "\xF4\x90\x80\x80", "\xC0\xAF", "ok \xE2\x82\xAC end", Json::array(), Json::object(),
        Json::array({1, "deux", nullptr, Json::array({Json::object()}), 3.25}),
        Json{{"zeta", 1}, {"alpha", Json{{"é", "\xC3"}, {"b", Json::array()}}}, {"\n", "clé"}},
        Json::binary({1, 2, 3}),
    };
    for (const Json& value : cases) EXPECT_EQ(writeJson(value), reference(value)) << reference(value);
}

// Random bytes, mostly ASCII with UTF-8 pieces, broken sequences and control characters.
TEST(JsonText, WritesRandomTextsAsDumpDoes) {
    std::mt19937 random(20261216);
    // Pieces that are broken alone may join into a whole character, as \xC3 followed by \x80, and
    // their different lengths shift what follows within the eight bytes read at once.
    const std::vector<std::string> pieces = {"a", "Z", " ", "\"", "\\", "\n", "\x01", "\x7f", "é", "’", "…", "😀",
                                             "\xC3", "\x80", "\xE2\x82", "\xF0\x9F", "\xFF", "\xED\xB0\x80", "\xC1\x81",
                                             "abcdefghij", "0858794d-7d8b-"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int trial = 0; trial < 5000; ++trial) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
        // The text serves as key and as value, so key() and string() both meet it.
        const Json value = Json{{text, Json::array({text, trial})}};
        ASSERT_EQ(writeJson(value), reference(value)) << reference(value);
    }
}

// Whole numbers take a way of their own: every kind of number, written one by one.
TEST(JsonText, WritesNumbersAsDumpDoes) {
    // 999999999999999.0 is the last whole number that takes the short way and 1e15 the first that
    // does not. -0.0 must keep its sign, and NaN and the infinities become null.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 30000.0, -45000.0, 0.5, -0.5, 1e14, 999999999999999.0,
                                  -999999999999999.0, 1e15, -1e15, 1e15 + 1, 9007199254740992.0, 1e300, 5e-324,
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), 123456.75, 0.1};
    std::mt19937_64 random(20261217);
    for (int trial = 0; trial < 20000; ++trial) {
        // Powers from 1 to 1e17, so values fall on both sides of the 1e15 bound. At 1, whole is 0
        // and its negation is -0.0.
        const double magnitude = std::pow(10.0, static_cast<double>(random() % 18));
        const double whole = std::trunc(static_cast<double>(random() % 1000000007) / 1000000007.0 * magnitude);
        values.push_back(trial % 2 ? whole : -whole);
        values.push_back(whole + 0.25 * static_cast<double>(random() % 4));
    }
    for (const double value : values) {
        JsonText text;
        text.real(value);
        ASSERT_EQ(text.text(), reference(Json(value))) << value;
    }
}

TEST(JsonText, SeparatesKeysAndValuesWrittenOneByOne) {
    JsonText text;
    // The empty object gets its comma because closing the first one counted as writing a value;
    // "a" and "x" come first and get none.
    text.beginArray().beginObject().key("a").integer(1).key("b").beginArray().string("x").null().endArray().endObject();
    text.beginObject().endObject().real(2.0).boolean(true).endArray();
    EXPECT_EQ(text.text(), R"([{"a":1,"b":["x",null]},{},2.0,true])");
}

}  // namespace
}  // namespace tavelune::shell

namespace tavelune::shell {
namespace {

Json rowsOf(std::size_t count, const Json& extra = Json::object()) {
    Json rows = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        // i is unsigned, so id also takes the default branch of value().
        Json row = {{"id", i}, {"name", "Élève " + std::to_string(i)}, {"tags", Json::array({"a", i})}, {"none", nullptr}};
        row.update(extra);
        rows.push_back(row);
    }
    return rows;
}

TEST(PackedAnswers, LongListsOfSameKeysTravelPackedAndUnpackToTheSameObjects) {
    Json odd = rowsOf(kPackedRowsFrom);
    odd[7].erase("none");
    Json renamed = rowsOf(kPackedRowsFrom);
    // Four keys like the other rows, so only comparing their names can refuse this list.
    renamed[3] = {{"id", 3}, {"name", "x"}, {"tags", nullptr}, {"zzz", nullptr}};
    struct Case {
        const char* what;
        Json answer;
        bool packed;
    };
    // 50 rows pack and 49 do not. The last case holds "$columns" but also "b", so unpackAnswer()
    // must leave it alone.
    const std::vector<Case> cases = {
        {"a long list", rowsOf(kPackedRowsFrom), true},
        {"a long list with nested objects", rowsOf(kPackedRowsFrom + 3, {{"nested", {{"b", 1}}}}), true},
        {"a short list", rowsOf(kPackedRowsFrom - 1), false},
        {"a row without one key", odd, false},
        {"a row with other keys", renamed, false},
        {"a list of numbers", Json(std::vector<int>(kPackedRowsFrom, 4)), false},
        {"an object", Json{{"$columns", 1}, {"b", 2}}, false},
    };
    for (const Case& c : cases) {
        const std::string text = writeAnswer(c.answer);
        EXPECT_EQ(text.starts_with("{\"$columns\":[["), c.packed) << c.what;
        if (!c.packed) {
            EXPECT_EQ(text, writeJson(c.answer)) << c.what;
        }
        EXPECT_EQ(unpackAnswer(Json::parse(text)), c.answer) << c.what;
    }
    // The key names written once instead of 1000 times must save more than a quarter of the bytes.
    EXPECT_LT(writeAnswer(rowsOf(1000)).size(), writeJson(rowsOf(1000)).size() * 3 / 4);
}

TEST(PackedAnswers, RowsWrittenOneByOneUnpackInKeyOrder) {
    PackedRows rows({"a", "b"});
    EXPECT_EQ(PackedRows({"a"}).take(), "[]");
    rows.row().integer(1).string("un");
    rows.endRow();
    rows.row().null().written("[2,3]");
    rows.endRow();
    const std::string text = rows.take();
    EXPECT_EQ(text, R"({"$columns":[["a","b"],[1,null],["un",[2,3]]]})");
    EXPECT_EQ(unpackAnswer(Json::parse(text)), Json::parse(R"([{"a":1,"b":"un"},{"a":null,"b":[2,3]}])"));
}

TEST(PackedAnswers, SharedColumnsCarryEachDistinctValueOnceAndUnpackToTheSameObjects) {
    PackedRows rows({"a", "b", "c"}, {"b", "c"});
    const std::vector<std::tuple<int, std::string, std::string>> given = {
        {1, R"("6e A")", R"(["Écolage"])"}, {2, R"("6e A")", "null"}, {3, "null", R"(["Écolage"])"}, {4, R"("5e")", "[]"}};
    for (const auto& [a, b, c] : given) {
        // share() takes the position in the shared list, so b is 0 although it is the second key.
        // Its values "6e A", "6e A", null, "5e" give 0, 0, 1, 2.
        rows.row().integer(a).integer(rows.share(0, b)).integer(rows.share(1, c));
        rows.endRow();
    }
    const std::string text = rows.take();
    EXPECT_EQ(text, R"({"$columns":[["a","b","c"],[1,2,3,4],[0,0,1,2],[0,1,0,2]],)"
                    R"("$shared":{"b":["6e A",null,"5e"],"c":[["Écolage"],null,[]]}})");
    EXPECT_EQ(unpackAnswer(Json::parse(text)), Json::parse(R"([{"a":1,"b":"6e A","c":["Écolage"]},{"a":2,"b":"6e A","c":null},)"
                                                           R"({"a":3,"b":null,"c":["Écolage"]},{"a":4,"b":"5e","c":[]}])"));
    // Any other object holding "$columns" is an answer of its own.
    const Json other = Json::parse(R"({"$columns":[["a"],[0]],"$shared":{"a":[1]},"more":2})");
    EXPECT_EQ(unpackAnswer(other), other);
    PackedRows none({"a"}, {"a"});
    EXPECT_EQ(none.take(), "[]");
}

// A cell shared by its own bytes gets the index its JSON text gets, whatever its type: texts met
// again, texts that read as numbers, numbers, a blob and a null, and ill-formed texts that JSON
// writes alike.
TEST(PackedAnswers, CellsShareAsTheirJsonTextShares) {
    testing::TempDir folder;
    storage::Connection connection(folder / "cells.db");
    const std::string cells = "'6e A', NULL, 12, '6e A', '12', x'41', 'A', CAST(x'ff' AS TEXT), CAST(x'fe' AS TEXT), 1.5, '', '6e A', 12";
    PackedRows byCell({"v"}, {"v"});
    PackedRows byJson({"v"}, {"v"});
    std::vector<std::int64_t> cellIndexes;
    std::vector<std::int64_t> jsonIndexes;
    // Turning each ", " into "), (" makes every cell a row of its own, in the column SQLite names
    // column1.
    connection.eachRow("SELECT column1 FROM (VALUES (" + std::regex_replace(cells, std::regex(", "), "), (") + "))",
                       Json::array(), [&](const storage::RowView& row) {
                           cellIndexes.push_back(byCell.shareCell(0, row, 0));
                           JsonText json;
                           jsonIndexes.push_back(byJson.share(0, json.column(row, 0).text()));
                       });
    ASSERT_EQ(cellIndexes.size(), 13u);
    EXPECT_EQ(cellIndexes, jsonIndexes);
    // The number 12 gets 2 and the text '12' gets 3. The blob x'41' and 'A' share 4, and the two
    // ill-formed texts share 5, as both are written as U+FFFD.
    EXPECT_EQ(cellIndexes, (std::vector<std::int64_t>{0, 1, 2, 0, 3, 4, 4, 5, 5, 6, 7, 0, 2}));
    // Only indexes were collected, so the row count is given here; at zero, take() would return
    // "[]" for both and the shared lists would go uncompared.
    byCell.rowsWritten(cellIndexes.size());
    byJson.rowsWritten(jsonIndexes.size());
    EXPECT_EQ(byCell.take(), byJson.take());
}

}  // namespace
}  // namespace tavelune::shell
