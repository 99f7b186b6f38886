/*
 * Translates failures into the French text a user sees. userFailureText on an exception first
 * sorts by type, then hands other errors to the overload on text, which looks for the wording of
 * DatabaseError or of the JSON library. A SQLite part goes on to databaseCause, which may in turn
 * ask systemCause about the system error named at the end of the message. The cause functions
 * return bare phrases, and the caller either puts them after its own words or lets causeSentence
 * make a sentence of them.
 */
#include "storage/failure_texts.hpp"

#include <cerrno>
#include <filesystem>
#include <map>
#include <new>
#include <regex>
#include <string_view>

#include "storage/errors.hpp"

namespace tavelune::storage {
namespace {

// The fields that a unique constraint of the schema guards, by "table.column".
const std::map<std::string, std::string, std::less<>>& uniqueFields() {
    // A constraint over several columns needs just one of them here, the one that best names the
    // field. Columns that are not listed are skipped by uniqueCause.
    static const std::map<std::string, std::string, std::less<>> fields = {
        {"academic_years.label", "Libellé de l’année"},
        {"activities.name", "Nom de l’activité"},
        {"activity_enrollments.enrollment_id", "Participant"},
        {"certificate_templates.name", "Nom du modèle"},
        {"classes.name", "Nom de la classe"},
        {"enrollments.student_id", "Élève inscrit cette année"},
        {"grades.period", "Note de la période"},
        {"payment_categories.name", "Nom de la catégorie"},
        {"payment_fee_types.name", "Nom du type de frais"},
        {"payrolls.pay_month", "Mois de paie"},
        {"report_card_details.period", "Bulletin de la période"},
        {"school_discipline_sections.title", "Titre de la section"},
        {"student_attendance.attendance_date", "Date de présence"},
        {"students.registration_number", "Matricule"},
        {"subject_classes.class_id", "Classe de la matière"},
        {"subjects.name", "Nom de la matière"},
        {"teacher_assignments.subject_id", "Affectation"},
        {"teacher_classes.class_id", "Classe du professeur"},
        {"teachers.employee_number", "Numéro d’employé"},
        {"users.username", "Nom d’utilisateur"},
    };
    return fields;
}

// "UNIQUE constraint failed: t.a, t.b": the last listed column that names a field of ours.
std::string uniqueCause(const std::string& message) {
    static const std::regex column(R"(([a-z_]+\.[a-z_]+))", std::regex::icase);
    // The search for columns starts at this marker, so a dotted word earlier in the message cannot
    // be taken for one.
    const auto start = message.find("UNIQUE constraint failed:");
    std::string found;
    if (start != std::string::npos) {
        const std::string columns = message.substr(start);
        for (auto it = std::sregex_iterator(columns.begin(), columns.end(), column); it != std::sregex_iterator(); ++it) {
            const auto field = uniqueFields().find(it->str(1));
            // Later matches overwrite earlier ones. For "grades.enrollment_id, grades.period" the
            // first column is not in the map and the second gives "Note de la période".
            if (field != uniqueFields().end()) found = field->second;
        }
    }
    // Reached when no column is listed in the map, and also when the code alone announced a unique
    // failure and the message lacks the marker.
    if (found.empty()) return "valeur déjà enregistrée";
    return "valeur déjà utilisée pour le champ « " + found + " »";
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The phrases start in lower case and have no full stop, as callers place them after a colon. An
// unlisted number is shown as it is, so that it can still be looked up.
std::string systemCause(int error) {
    switch (error) {
        case ENOENT: return "fichier ou dossier introuvable";
        case ENOTDIR: return "un élément du chemin n’est pas un dossier";
        case EISDIR: return "le chemin désigne un dossier";
        case EACCES:
        case EPERM: return "accès refusé";
        case ENOSPC:
        case EDQUOT: return "disque plein";
        case EROFS: return "support en lecture seule";
        case EEXIST: return "le fichier existe déjà";
        case EBUSY:
        case ETXTBSY: return "fichier en cours d’utilisation";
        case EFBIG: return "fichier trop volumineux";
        case ENAMETOOLONG: return "nom de fichier trop long";
        case EIO: return "erreur de lecture ou d’écriture sur le disque";
        case EMFILE:
        case ENFILE: return "trop de fichiers ouverts";
        case ENOMEM: return "mémoire insuffisante";
        case ENOTEMPTY: return "dossier non vide";
        case EXDEV: return "déplacement impossible entre deux disques";
        case 0: return "erreur inconnue";
        default: return "erreur système " + std::to_string(error);
    }
}

std::string systemCause(const std::error_code& error) {
    // Values of these two categories are read as errno numbers. Those of another category mean
    // something else: the stream error of the iostream category is 1, which would pass for EPERM
    // and be reported as "accès refusé".
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        return systemCause(error.value());
    }
    return "erreur système " + std::to_string(error.value());
}

std::string databaseCause(int code, const std::string& sqliteMessage) {
    // A trigger's RAISE carries the schema's own words.
    if (code == 1811 && !sqliteMessage.empty()) return sqliteMessage;
    // The constraint kinds by their words first: older callers report them under the primary code 19.
    if (contains(sqliteMessage, "UNIQUE constraint") || code == 2067 || code == 1555) return uniqueCause(sqliteMessage);
    // These checks must come before the switch on the primary code, since 787, 1299 and 275 all
    // have 19 as their low byte and would get its general refusal.
    if (contains(sqliteMessage, "FOREIGN KEY constraint") || code == 787) return "donnée liée introuvable ou encore utilisée";
    if (contains(sqliteMessage, "NOT NULL constraint") || code == 1299) return "valeur obligatoire manquante";
    if (contains(sqliteMessage, "CHECK constraint") || code == 275) return "valeur hors des limites permises";
    // A file failure that names the system's error says what happened to the disk.
    static const std::regex systemError(R"( \(os error (\d+)\)$)");
    std::smatch found;
    const int primary = code & 0xff;
    // Code 778 with "disk I/O error (os error 28)" has primary code 10, and on Linux 28 is ENOSPC,
    // so the user reads "disque plein" and not the vaguer phrase for a failed write.
    if ((primary == 10 || primary == 13 || primary == 14) && std::regex_search(sqliteMessage, found, systemError)) {
        const int error = std::stoi(found[1].str());
        // Just the errors that explain a file failure are answered here. Another one, such as
        // EBUSY, falls through to the SQLite code even though systemCause has a phrase for it.
        switch (error) {
            case ENOSPC:
            case EDQUOT:
            case EFBIG:
            case EROFS:
            case EACCES:
            case EPERM:
            case ENOENT:
            case ENOTDIR:
            case EISDIR:
            case ENOMEM:
            case EIO: return systemCause(error);
            default: break;
        }
    }
    // Full extended codes are compared before the primary one: the six listed here share the low
    // byte 10 and would otherwise all read as a general I/O error.
    switch (code) {
        // The shared-memory index beside the log cannot grow or be mapped: a full disk, as a rule.
        case 4874: return "disque plein";
        case 5386: return "disque plein ou mémoire insuffisante";
        // Writing, syncing or truncating a file: the disk refused to keep the data.
        case 778:
        case 1034:
        case 1290:
        case 1546: return "écriture sur le disque impossible";
        default: break;
    }
    // Extended codes without a phrase of their own land here by their low byte, so 517 is answered
    // as 5, busy.
    switch (primary) {
        case 5: return "base de données occupée, réessayez dans un instant";
        case 6: return "base de données verrouillée, réessayez dans un instant";
        case 8: return "base de données en lecture seule";
        // 266 and 522 are 256 + 10 and 2 * 256 + 10, both failed reads. They blame the disk, while
        // the remaining I/O codes name the database.
        case 10: return code == 266 || code == 522 ? "erreur de lecture ou d’écriture sur le disque" : "erreur de lecture ou d’écriture de la base de données";
        case 11:
        case 26: return "base de données endommagée";
        case 13: return "disque plein";
        case 14: return "fichier de la base de données impossible à ouvrir";
        case 19: return "enregistrement refusé par une règle de la base de données";
        default: return "erreur de la base de données (code " + std::to_string(code) + ")";
    }
}

std::string networkCause(NetworkFailure failure) {
    switch (failure) {
        case NetworkFailure::HostNotFound: return "serveur introuvable";
        case NetworkFailure::TimedOut: return "délai dépassé";
        case NetworkFailure::CertificateRefused: return "certificat du site refusé";
        case NetworkFailure::ConnectionRefused: return "connexion refusée";
        case NetworkFailure::Interrupted: return "connexion interrompue";
        case NetworkFailure::NotHttps: return "seules les adresses HTTPS sont permises";
        case NetworkFailure::Other: break;
    }
    // Serves Other and any value outside the enumeration.
    return "erreur réseau";
}

std::string causeSentence(const std::string& cause) {
    if (cause.empty()) return "Erreur inconnue.";
    std::string sentence = cause;
    // The range covers unaccented letters. "é" takes several bytes in UTF-8, so it is replaced as
    // a whole string in the next branch, and any other first character stays as it is.
    if (sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    else if (sentence.rfind("é", 0) == 0) sentence.replace(0, std::string("é").size(), "É");
    return sentence + ".";
}

std::string userFailureText(const std::string& text) {
    // "… error returned from database: (code: N) message": the SQLite part becomes its French cause.
    static const std::regex database(R"(error returned from database: \(code: (\d+)\) ?)");
    std::smatch match;
    if (std::regex_search(text, match, database)) {
        // Words placed before the SQLite part are kept: "Enregistrement impossible : error
        // returned from database: (code: 13) database or disk is full" becomes "Enregistrement
        // impossible : disque plein."
        const std::string before = match.prefix().str();
        // Returned before causeSentence can add a capital or a full stop to the schema's wording.
        if (match[1].str() == "1811") return before + match.suffix().str();  // a trigger's own words
        const std::string cause = databaseCause(std::stoi(match[1].str()), match.suffix().str());
        return before.empty() ? causeSentence(cause) : before + cause + ".";
    }
    // "… [json.exception.parse_error.101] parse error at …": the reader's text says nothing to a user.
    if (const auto at = text.find("[json.exception."); at != std::string::npos) {
        // Everything from the marker onwards is dropped, so a French introduction survives and the
        // parser's details do not.
        const std::string before = text.substr(0, at);
        return before.empty() ? causeSentence(kUnreadableJsonCause) : before + kUnreadableJsonCause + ".";
    }
    return text;
}

std::string userFailureText(const std::exception& error) {
    // filesystem_error derives from system_error, so it must be tested first or its more precise
    // sentence would not be reached.
    if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return "Opération sur un fichier impossible : " + systemCause(file->code()) + ".";
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return "Opération impossible : " + systemCause(system->code()) + ".";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "Opération impossible : mémoire insuffisante.";
    // AppError and DatabaseError arrive here, as their text already holds what the other overload
    // needs.
    return userFailureText(std::string(error.what()));
}

}  // namespace tavelune::storage
