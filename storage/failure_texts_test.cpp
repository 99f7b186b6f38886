/*
 * Fixes, word for word, the French text a user reads when the system, SQLite, the network, the
 * JSON reader or the program itself reports a failure. The first tests check the cause phrases,
 * which start in lower case and have no full stop so that they can follow a prefix. causeSentence
 * turns such a phrase into a sentence, and userFailureText does the whole job from an exception or
 * from text already flattened to a string. The tests share no state, so they can run in any order.
 */
#include "storage/failure_texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>

#include <nlohmann/json.hpp>

#include "storage/errors.hpp"

namespace tavelune::storage {
namespace {

TEST(FailureTextsTest, SystemCausesAreFrench) {
    // Two errors may share one phrase, as EACCES and EPERM do. Zero gets a phrase of its own,
    // while an unlisted number such as 4242 stays in the text, so the failure can still be
    // identified.
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "fichier ou dossier introuvable"},
        {EACCES, "accès refusé"},
        {EPERM, "accès refusé"},
        {ENOSPC, "disque plein"},
        {EROFS, "support en lecture seule"},
        {EISDIR, "le chemin désigne un dossier"},
        {EIO, "erreur de lecture ou d’écriture sur le disque"},
        {0, "erreur inconnue"},
        {4242, "erreur système 4242"},
    };
    for (const auto& [error, cause] : cases) {
        EXPECT_EQ(systemCause(error), cause) << error;
        // The same number wrapped in a std::error_code must give the same phrase, so both
        // overloads have to change together.
        EXPECT_EQ(systemCause(std::error_code(error, std::generic_category())), cause) << error;
    }
}

TEST(FailureTextsTest, DatabaseCausesAreFrenchAndNameTheField) {
    struct Case {
        int code;
        const char* message;
        const char* cause;
    };
    // SQLite keeps the primary code in the low byte of an extended one: 517 = 2 × 256 + 5 reads as
    // 5, and 2067 = 8 × 256 + 19 as 19. For a UNIQUE failure the column in the message picks the
    // field; with two columns the class name is named, not the year, and an unknown column gets a
    // general phrase. Code 1811 passes its message through unchanged.
    const Case cases[] = {
        {5, "database is locked", "base de données occupée, réessayez dans un instant"},
        {517, "database is locked", "base de données occupée, réessayez dans un instant"},
        {6, "database table is locked", "base de données verrouillée, réessayez dans un instant"},
        {11, "database disk image is malformed", "base de données endommagée"},
        {26, "file is not a database", "base de données endommagée"},
        {13, "database or disk is full", "disque plein"},
        {8, "attempt to write a readonly database", "base de données en lecture seule"},
        {266, "disk I/O error", "erreur de lecture ou d’écriture sur le disque"},
        {2067, "UNIQUE constraint failed: certificate_templates.name",
         "valeur déjà utilisée pour le champ « Nom du modèle »"},
        {19, "UNIQUE constraint failed: classes.academic_year_id, classes.name",
         "valeur déjà utilisée pour le champ « Nom de la classe »"},
        {2067, "UNIQUE constraint failed: students.registration_number", "valeur déjà utilisée pour le champ « Matricule »"},
        {2067, "UNIQUE constraint failed: mystery.column", "valeur déjà enregistrée"},
        {787, "FOREIGN KEY constraint failed", "donnée liée introuvable ou encore utilisée"},
        {1299, "NOT NULL constraint failed: classes.name", "valeur obligatoire manquante"},
        {1, "near \"SELEC\": syntax error", "erreur de la base de données (code 1)"},
        {1811, "écriture refusée", "écriture refusée"},
    };
    for (const auto& c : cases) EXPECT_EQ(databaseCause(c.code, c.message), c.cause) << c.code << " " << c.message;
}

TEST(FailureTextsTest, FileFailuresOfTheDatabaseNameWhatHappenedToTheDisk) {
    struct Case {
        int code;
        // Zero stands for no system error; the cause then has to come from the SQLite code.
        int systemError;
        const char* message;
        const char* cause;
    };
    // Rows sharing a code show what the system error adds: 778 gives a read-only medium with 30, a
    // full disk with 28, and only a failed write with 0. Code 4874 means a full disk even with 0.
    const Case cases[] = {
        // The shared-memory index beside the log, at start, on a full disk.
        {4874, 28, "disk I/O error", "disque plein"},
        {4874, 0, "disk I/O error", "disque plein"},
        {5386, 0, "disk I/O error", "disque plein ou mémoire insuffisante"},
        {4618, 30, "disk I/O error", "support en lecture seule"},
        {13, 0, "database or disk is full", "disque plein"},
        // Writing while the disk has become read-only or full.
        {778, 30, "disk I/O error", "support en lecture seule"},
        {778, 28, "disk I/O error", "disque plein"},
        {1034, 5, "disk I/O error", "erreur de lecture ou d’écriture sur le disque"},
        {778, 0, "disk I/O error", "écriture sur le disque impossible"},
        {14, 13, "unable to open database file", "accès refusé"},
        {14, 30, "unable to open database file", "support en lecture seule"},
        {8, 0, "attempt to write a readonly database", "base de données en lecture seule"},
        {1288, 0, "attempt to write a readonly database", "base de données en lecture seule"},
    };
    for (const auto& c : cases) {
        const DatabaseError error(c.code, c.message, c.systemError);
        EXPECT_EQ(userFailureText(error), causeSentence(c.cause)) << c.code << " " << c.systemError;
    }
    // Only a file failure names the system's error: a busy database keeps SQLite's text alone.
    EXPECT_STREQ(DatabaseError(778, "disk I/O error", 30).what(), "error returned from database: (code: 778) disk I/O error (os error 30)");
    EXPECT_STREQ(DatabaseError(5, "database is locked", 30).what(), "error returned from database: (code: 5) database is locked");
    // The 30 is dropped, not just hidden from the text. restoreDatabase relies on this: it words
    // the failure from systemError() whenever that is non-zero.
    EXPECT_EQ(DatabaseError(5, "database is locked", 30).systemError(), 0);
}

TEST(FailureTextsTest, NetworkCausesAreShortFrenchPhrases) {
    EXPECT_EQ(networkCause(NetworkFailure::HostNotFound), "serveur introuvable");
    EXPECT_EQ(networkCause(NetworkFailure::TimedOut), "délai dépassé");
    EXPECT_EQ(networkCause(NetworkFailure::CertificateRefused), "certificat du site refusé");
    EXPECT_EQ(causeSentence(networkCause(NetworkFailure::HostNotFound)), "Serveur introuvable.");
    // The accented first letter takes two bytes in UTF-8, so capitalising only the first byte
    // would not work.
    EXPECT_EQ(causeSentence("échec"), "Échec.");
}

TEST(FailureTextsTest, LibraryTextsAtTheBoundaryBecomeFrench) {
    // The pairs own their strings because what() points into a temporary DatabaseError that is
    // gone once this declaration ends. A technical text standing alone becomes a full sentence;
    // after a French prefix, the prefix stays and the cause remains in lower case.
    const std::pair<std::string, std::string> cases[] = {
        {DatabaseError(2067, "UNIQUE constraint failed: certificate_templates.name").what(),
         "Valeur déjà utilisée pour le champ « Nom du modèle »."},
        {std::string("Inscription impossible : ") + DatabaseError(787, "FOREIGN KEY constraint failed").what(),
         "Inscription impossible : donnée liée introuvable ou encore utilisée."},
        {DatabaseError(5, "database is locked").what(), "Base de données occupée, réessayez dans un instant."},
        {"[json.exception.out_of_range.406] number overflow parsing '1e999'", "Données enregistrées illisibles."},
        {"Bulletin illisible : [json.exception.parse_error.101] parse error", "Bulletin illisible : données enregistrées illisibles."},
        {"Une classe porte déjà ce nom cette année.", "Une classe porte déjà ce nom cette année."},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(userFailureText(text), shown) << text;
}

TEST(FailureTextsTest, ExceptionsOfTheSystemAndTheJsonReaderAreWordedInFrench) {
    // Neither the operation name nor the path may reach the user. This type derives from
    // std::system_error, so it must be recognised first to keep its file-specific wording.
    const std::filesystem::filesystem_error missing("copy", "/nulle/part",
                                                    std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(userFailureText(missing), "Opération sur un fichier impossible : fichier ou dossier introuvable.");
    const std::system_error denied(std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(userFailureText(denied), "Opération impossible : accès refusé.");
    EXPECT_EQ(userFailureText(std::bad_alloc()), "Opération impossible : mémoire insuffisante.");
    // 1e999 is valid JSON but too large for a double, so the parser throws. If it did not, FAIL
    // would end the test here and skip the last check.
    try {
        (void)nlohmann::json::parse("[1e999]");
        FAIL() << "the number was read";
    } catch (const nlohmann::json::exception& e) {
        EXPECT_EQ(userFailureText(e), "Données enregistrées illisibles.");
    }
    // An AppError already carries text meant for the user, so it comes back unchanged.
    EXPECT_EQ(userFailureText(AppError("Action réservée au directeur.")), "Action réservée au directeur.");
}

}  // namespace
}  // namespace tavelune::storage
