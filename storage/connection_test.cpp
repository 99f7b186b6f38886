/*
 * These tests run SQL through a connection to a real database file and compare the JSON rows,
 * counts and error texts that come back. They cover the settings, the binding of parameters by
 * number and type, the shape of rows, and the rule of one statement per call. The fixture gives
 * each test a new file with the settings applied, so a table made in one test is not there in the
 * next.
 */
#include "storage/connection.hpp"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "storage/errors.hpp"

namespace tavelune::storage {
namespace {

namespace fs = std::filesystem;

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps tests that run at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("tavelune-connection-" + std::to_string(std::random_device{}()));
        // Neither folder exists yet: the connection has to create both levels before SQLite can
        // create the file.
        connection_ = std::make_unique<Connection>(folder_ / "nested" / "test.db");
        connection_->applySettings();
    }
    void TearDown() override {
        // The connection is closed first, so SQLite is done with the database and its log before
        // their folder is removed.
        connection_.reset();
        fs::remove_all(folder_);
    }
    Connection& c() { return *connection_; }

    fs::path folder_;
    std::unique_ptr<Connection> connection_;
};

TEST_F(ConnectionTest, CreatesTheFolderAndAppliesTheSettings) {
    EXPECT_TRUE(fs::exists(folder_ / "nested" / "test.db"));
    EXPECT_EQ(c().select("PRAGMA busy_timeout")[0]["timeout"], 10000);
    EXPECT_EQ(c().select("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
    EXPECT_EQ(c().select("PRAGMA journal_mode")[0]["journal_mode"], "wal");
    EXPECT_EQ(c().select("PRAGMA synchronous")[0]["synchronous"], 2);  // FULL: every commit reaches the disk
}

TEST_F(ConnectionTest, DollarParametersBindByTheirNumber) {
    const Json same = c().select("SELECT $1 AS a, $1 AS b, $1 || '-' || $1 AS joined", Json::array({"x"}));
    EXPECT_EQ(same[0], (Json{{"a", "x"}, {"b", "x"}, {"joined", "x-x"}}));

    // SQLite gives "$2" index 1 because it appears first. The name's number decides instead:
    // position 2 reads params[1], "deux", and "$1" reads params[0], "un".
    const Json swapped = c().select("SELECT $2 AS second, $1 AS first", Json::array({"un", "deux"}));
    EXPECT_EQ(swapped[0], (Json{{"first", "un"}, {"second", "deux"}}));

    // "$2" does not appear in the text, so the second value is not bound to anything and the sum
    // is 10 + 1.
    const Json mixed = c().select("SELECT $3 AS c, $1 AS a, $3 + $1 AS sum", Json::array({1, "ignored", 10}));
    EXPECT_EQ(mixed[0], (Json{{"a", 1}, {"c", 10}, {"sum", 11}}));
}

TEST_F(ConnectionTest, MissingValuesBindAsNull) {
    // The first parameter is an explicit null; the second asks for position 2 of an array of one,
    // which also binds null.
    const Json row = c().select("SELECT $1 IS NULL AS first, $2 IS NULL AS second", Json::array({nullptr}))[0];
    EXPECT_EQ(row["first"], 1);
    EXPECT_EQ(row["second"], 1);
    EXPECT_EQ(c().select("SELECT $1 AS v")[0]["v"], nullptr);
}

TEST_F(ConnectionTest, WholeNumbersBindAsIntegersOthersAsReals) {
    struct Case {
        const char* label;
        Json value;
        const char* type;
        Json readBack;
    };
    // 15000.0 equals its truncated value and lies below 9.0e15, so it binds as an integer.
    // 9007199254740991 is above that bound, but it is a JSON integer and the bound applies to
    // reals only. The largest unsigned value does not fit in SQLite's signed 64 bits and falls
    // back to a real.
    const Case cases[] = {
        {"integer", 7, "integer", 7},
        {"negative integer", -12, "integer", -12},
        {"whole number written as a real", 15000.0, "integer", 15000},
        {"fraction", 2.5, "real", 2.5},
        {"large whole number", 9007199254740991LL, "integer", 9007199254740991LL},
        {"unsigned above the integer range", 18446744073709551615ULL, "real", 18446744073709551615.0},
        {"true", true, "integer", 1},
        {"text of digits", "42", "text", "42"},
        {"null", nullptr, "null", nullptr},
    };
    for (const auto& k : cases) {
        const Json row = c().select("SELECT typeof($1) AS t, $1 AS v", Json::array({k.value}))[0];
        EXPECT_EQ(row["t"], k.type) << k.label;
        EXPECT_EQ(row["v"], k.readBack) << k.label;
    }
    // The binding decides arithmetic: 7 / 2 is integer division, 7.5 / 2 is not.
    EXPECT_EQ(c().select("SELECT $1 / 2 AS q", Json::array({7.0}))[0]["q"], 3);
    EXPECT_EQ(c().select("SELECT $1 / 2 AS q", Json::array({7.5}))[0]["q"], 3.75);
}

TEST_F(ConnectionTest, RowsKeepTypesAliasesAndOrder) {
    c().exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, note TEXT)");
    c().execute("INSERT INTO t (name, amount, note) VALUES ($1, $2, $3)", Json::array({"b", 1500.5, nullptr}));
    c().execute("INSERT INTO t (name, amount, note) VALUES ($1, $2, $3)", Json::array({"a", 200, "n"}));
    const Json rows = c().select("SELECT id, name AS label, amount, note FROM t ORDER BY name DESC");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Json{{"id", 1}, {"label", "b"}, {"amount", 1500.5}, {"note", nullptr}}));
    EXPECT_EQ(rows[1]["label"], "a");
    EXPECT_TRUE(rows[1]["amount"].is_number_float());  // REAL column, bound as an integer
    EXPECT_EQ(rows[1]["amount"], 200.0);
}

TEST_F(ConnectionTest, ExecuteReportsChangedRowsAndLastId) {
    c().exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
    // "$1" fills two of the three rows, giving 1, 1 and 2. The update then changes the two ones to
    // 11, so the sum is 11 + 11 + 2 = 24.
    const ExecuteResult first = c().execute("INSERT INTO t (v) VALUES ($1), ($1), ($2)", Json::array({1, 2}));
    EXPECT_EQ(first.rowsAffected, 3);
    EXPECT_EQ(first.lastInsertId, 3);
    const ExecuteResult update = c().execute("UPDATE t SET v = v + 10 WHERE v = $1", Json::array({1}));
    EXPECT_EQ(update.rowsAffected, 2);
    EXPECT_EQ(c().select("SELECT sum(v) AS s FROM t")[0]["s"], 24);
}

TEST_F(ConnectionTest, FailuresKeepSqliteTextWithTheCode) {
    c().exec("CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
    // The reference is enforced only because applySettings() turned foreign_keys on; SQLite leaves
    // it off by default in ordinary builds.
    c().exec("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id))");
    c().execute("INSERT INTO parent (id, name) VALUES (1, 'A')");
    struct Case {
        const char* sql;
        const char* expected;
    };
    // The constraint codes are SQLite's extended ones: 2067 is 19 + 8 * 256 and 787 is 19 + 3 *
    // 256, where 19 is the plain constraint code.
    const Case cases[] = {
        {"INSERT INTO parent (name) VALUES ('A')",
         "error returned from database: (code: 2067) UNIQUE constraint failed: parent.name"},
        {"INSERT INTO child (parent_id) VALUES (99)",
         "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        {"SELEC 1", "error returned from database: (code: 1) near \"SELEC\": syntax error"},
        {"SELECT * FROM missing", "error returned from database: (code: 1) no such table: missing"},
    };
    for (const auto& k : cases) {
        try {
            c().execute(k.sql);
            ADD_FAILURE() << "no failure for " << k.sql;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), k.expected);
        }
    }
}

TEST_F(ConnectionTest, RefusesParametersThatAreNotNumbered) {
    // After the prefix only digits may follow, which rules out "$1abc" as well as plain names.
    // "@1" has a number, but "@" is not among the accepted prefixes.
    for (const char* sql : {"SELECT :name", "SELECT $abc", "SELECT $1abc", "SELECT @1"}) {
        EXPECT_THROW(c().select(sql, Json::array({1})), DatabaseError) << sql;
    }
    EXPECT_EQ(c().select("SELECT ?2 AS b, ?1 AS a", Json::array({"x", "y"}))[0], (Json{{"a", "x"}, {"b", "y"}}));
}

TEST_F(ConnectionTest, OneStatementPerCallAndScriptsThroughExec) {
    c().exec("CREATE TABLE t (v INTEGER)");
    // The rest of the text is checked while preparing, before the first statement is stepped, so
    // not even the first row is inserted.
    EXPECT_THROW(c().execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"), DatabaseError);
    EXPECT_EQ(c().select("SELECT count(*) AS n FROM t")[0]["n"], 0);

    // A trailing semicolon, blanks or a comment are no second statement.
    c().execute("INSERT INTO t VALUES (1);  \n");
    // The comment is more than blanks and semicolons, so it is handed to SQLite, which compiles it
    // without error to no statement.
    c().execute("INSERT INTO t VALUES (2); -- the second row");
    c().exec("INSERT INTO t VALUES (3); INSERT INTO t VALUES (4);");
    EXPECT_EQ(c().select("SELECT count(*) AS n FROM t;")[0]["n"], 4);
    // A text without any statement prepares to null, and select answers an empty array instead of
    // failing.
    EXPECT_EQ(c().select("-- nothing here").size(), 0u);
}

}  // namespace
}  // namespace tavelune::storage
