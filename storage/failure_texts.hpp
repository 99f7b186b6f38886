#pragma once
#include <exception>
#include <string>
#include <system_error>

namespace tavelune::storage {

// The French words for the common causes of failure that come from the system, SQLite, the network
// and the JSON reader, so that no English library text reaches the user. Causes are phrases
// without capital or full stop ("fichier ou dossier introuvable"), to follow "… impossible : ".

// A system error number (errno) or error code.
std::string systemCause(int error);
std::string systemCause(const std::error_code& error);

// A SQLite failure: its extended result code and SQLite's own message (needed for the column of a
// unique constraint, whose field it names: "valeur déjà utilisée pour le champ « Matricule »").
std::string databaseCause(int code, const std::string& sqliteMessage);

enum class NetworkFailure { HostNotFound, TimedOut, CertificateRefused, ConnectionRefused, Interrupted, NotHttps, Other };
std::string networkCause(NetworkFailure failure);

// Stored JSON text that cannot be read back (bad syntax, a number out of range…).
inline constexpr const char* kUnreadableJsonCause = "données enregistrées illisibles";
// The same, after a sentence that already names what was being read.
inline constexpr const char* kInvalidJsonCause = "le texte n’est pas du JSON valide";

// A cause made into a sentence of its own: first letter in capital, full stop.
std::string causeSentence(const std::string& cause);

// The text the page shows for a failure that reached the command boundary. French sentences
// (AppError) pass unchanged, except that a SQLite or JSON library text inside them is put into
// French; file system and memory failures get their French cause.
std::string userFailureText(const std::exception& error);
std::string userFailureText(const std::string& text);

}  // namespace tavelune::storage
