/*
 * Pins down the wording of DatabaseError, the text recovered from a thrown value and the busy test
 * that reads this text. Most checks are tables of cases run in one loop, with the text or a label
 * printed for the case that fails. No database is opened: the errors are built by hand.
 */
#include "storage/errors.hpp"

#include <gtest/gtest.h>

namespace tavelune::storage {
namespace {

TEST(DatabaseErrorsTest, BusyTestReadsOnlyTheText) {
    struct Case {
        const char* text;
        bool busy;
    };
    // 517 and 262 have 5 and 6 as their low byte (2 * 256 + 5 and 256 + 6), yet they are expected
    // not to count as busy, because the test compares the written number and not the primary code.
    // The bare "code: 5" fails for want of parentheses.
    const Case cases[] = {
        {"error returned from database: (code: 5) database is locked", true},
        {"error returned from database: (code: 6) database table is locked", true},
        {"error returned from database: (CODE:6) something", true},
        {"error returned from database: (code:\t5)", true},
        {"DATABASE IS LOCKED", true},
        {"the database is busy right now", true},
        {"sqlite_busy", true},
        {"SQLITE_LOCKED: table in use", true},
        {"error returned from database: (code: 517) snapshot", false},
        {"error returned from database: (code: 262) shared cache", false},
        {"error returned from database: (code: 56)", false},
        {"error returned from database: (code: 2067) UNIQUE constraint failed: classes.name", false},
        {"error returned from database: (code: 787) FOREIGN KEY constraint failed", false},
        {"code: 5", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isBusyError(std::string(c.text)), c.busy) << c.text;
}

TEST(DatabaseErrorsTest, BusyTestOnAnErrorUsesItsText) {
    EXPECT_TRUE(isBusyError(std::make_exception_ptr(DatabaseError(5, "database is locked"))));
    EXPECT_TRUE(isBusyError(std::make_exception_ptr(std::string("(code: 6)"))));
    EXPECT_FALSE(isBusyError(std::make_exception_ptr(DatabaseError(19, "NOT NULL constraint failed: t.x"))));
    // A null pointer becomes the unknown-error sentence, which holds none of the busy words.
    EXPECT_FALSE(isBusyError(std::exception_ptr()));
}

TEST(DatabaseErrorsTest, DatabaseErrorCarriesTheCodeAndSqliteMessage) {
    // With no system error given, nothing is appended to SQLite's message.
    const DatabaseError error(2067, "UNIQUE constraint failed: classes.name");
    EXPECT_STREQ(error.what(), "error returned from database: (code: 2067) UNIQUE constraint failed: classes.name");
    EXPECT_EQ(error.code(), 2067);
}

TEST(DatabaseErrorsTest, ErrorTextFallsBackToTheUnknownSentence) {
    struct Case {
        const char* label;
        std::exception_ptr error;
        std::string text;
    };
    // The thrown types matter as much as the texts: each reaches a different handler of
    // databaseErrorText, and 42 ends in the catch-all.
    const Case cases[] = {
        {"application error", std::make_exception_ptr(AppError("Année scolaire introuvable.")), "Année scolaire introuvable."},
        {"standard error", std::make_exception_ptr(std::runtime_error("disk I/O error")), "disk I/O error"},
        {"bare string", std::make_exception_ptr(std::string("texte seul")), "texte seul"},
        {"bare C string", std::make_exception_ptr("texte C"), "texte C"},
        {"error without text", std::make_exception_ptr(std::runtime_error("")), kUnknownDatabaseError},
        {"empty string", std::make_exception_ptr(std::string()), kUnknownDatabaseError},
        {"neither error nor text", std::make_exception_ptr(42), kUnknownDatabaseError},
        {"no error at all", std::exception_ptr(), kUnknownDatabaseError},
    };
    for (const auto& c : cases) EXPECT_EQ(databaseErrorText(c.error), c.text) << c.label;
    // The table compares against the constant itself, so a changed sentence would go unnoticed
    // without this line.
    EXPECT_STREQ(kUnknownDatabaseError, "Erreur inconnue de la base de données.");
}

}  // namespace
}  // namespace tavelune::storage
