/*
 * Decides whether a chosen file can be restored, by comparing its schema with one that the program
 * builds for itself. The open sequence runs once on an in-memory database, and the entries and
 * columns it leaves are kept as the reference for later calls. The candidate then goes through
 * three checks in turn: shape, integrity and foreign keys. The first failure ends the run with a
 * French message, and SQLite errors met on the way are turned into such messages as well.
 */
#include "storage/school_file_check.hpp"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "storage/connection.hpp"
#include "storage/errors.hpp"
#include "storage/maintenance.hpp"
#include "storage/open_sequence.hpp"

namespace tavelune::storage {
namespace {

struct Entry {
    std::string type;
    std::string table;  // the table an index belongs to
};

// What the program's own open sequence leaves in a new database.
struct SchoolShape {
    std::map<std::string, Entry> entries;
    std::map<std::string, std::set<std::string>> columns;   // every column of each table
    std::map<std::string, std::set<std::string>> required;  // those an older version had too
};

std::set<std::string> columnsOf(Connection& c, const std::string& table) {
    std::set<std::string> names;
    for (const Json& row : c.select("SELECT name FROM pragma_table_info($1)", Json::array({table})))
        names.insert(row["name"].get<std::string>());
    return names;
}

std::map<std::string, Entry> entriesOf(Connection& c) {
    std::map<std::string, Entry> entries;
    for (const Json& row : c.select("SELECT type, name, tbl_name FROM sqlite_master")) {
        entries[row["name"].get<std::string>()] = {row["type"].get<std::string>(), row["tbl_name"].get<std::string>()};
    }
    return entries;
}

const SchoolShape& schoolShape() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. If the open sequence throws, nothing is stored and the next call tries again.
    static const SchoolShape shape = [] {
        SchoolShape s;
        Connection c(":memory:");
        // Only the schema is read afterwards, so default seed values are enough here.
        runOpenSequence(c, SeedRows{});
        s.entries = entriesOf(c);
        for (const auto& [name, entry] : s.entries) {
            if (entry.type == "table") s.columns[name] = s.required[name] = columnsOf(c, name);
        }
        // Both sets start out equal; taking the added columns out of one leaves the gap that an
        // older file may show. With known {id, name, room} and room added later, {id, name}
        // passes, while {id, room} fails for want of name.
        for (const AddedColumn& added : columnsAddedByTheOpenSequence()) s.required[added.table].erase(added.column);
        return s;
    }();
    return shape;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string kindWithArticle(const std::string& type) {
    if (type == "table") return "la table";
    if (type == "index") return "l’index";
    if (type == "trigger") return "le déclencheur";
    if (type == "view") return "la vue";
    return "l’élément";
}

std::string kindWithIndefinite(const std::string& type) {
    if (type == "table") return "une table";
    if (type == "index") return "un index";
    if (type == "trigger") return "un déclencheur";
    if (type == "view") return "une vue";
    return "un élément";
}

[[noreturn]] void notASchool(const std::string& why) {
    throw AppError("Restauration impossible : le fichier choisi n’est pas une sauvegarde de Tavelune (" + why + ").");
}

// Entries SQLite itself makes: the AUTOINCREMENT counters, the planner's statistics and the
// indexes behind UNIQUE and PRIMARY KEY constraints.
bool madeBySqlite(const std::string& name, const Entry& entry, const SchoolShape& shape) {
    if (entry.type == "table") return name == "sqlite_sequence" || name == "sqlite_stat1" || name == "sqlite_stat4";
    // An index such as sqlite_autoindex_students_1 passes only if it belongs to the table in its
    // name and that table is one of the program's own.
    return entry.type == "index" && startsWith(name, "sqlite_autoindex_" + entry.table + "_") &&
           shape.columns.count(entry.table) > 0;
}

void checkShape(Connection& c) {
    const SchoolShape& shape = schoolShape();
    int schoolTables = 0;
    for (const auto& [name, entry] : entriesOf(c)) {
        if (madeBySqlite(name, entry, shape)) continue;
        const auto own = shape.entries.find(name);
        // SQLite's own entries were skipped above, so a name with the reserved prefix that gets
        // this far is refused even if the reference holds it. notASchool does not return, which is
        // why own can be dereferenced below.
        if (own == shape.entries.end() || startsWith(name, "sqlite_")) {
            notASchool("il contient " + kindWithArticle(entry.type) + " « " + name + " », que Tavelune ne crée pas");
        }
        if (own->second.type != entry.type) {
            notASchool("« " + name + " » y est " + kindWithIndefinite(entry.type) + " au lieu " +
                       (own->second.type == "index" ? "d’un index" : "d’une table"));
        }
        if (entry.type == "index" && own->second.table != entry.table) {
            notASchool("l’index « " + name + " » porte sur une autre table que celle de Tavelune");
        }
        if (entry.type != "table") continue;
        ++schoolTables;
        const std::set<std::string> present = columnsOf(c, name);
        const auto& known = shape.columns.at(name);
        const auto& required = shape.required.at(name);
        for (const std::string& column : present) {
            if (!known.count(column)) notASchool("la table « " + name + " » a une colonne « " + column + " » inconnue");
        }
        for (const std::string& column : required) {
            if (!present.count(column)) notASchool("il manque la colonne « " + column + " » à la table « " + name + " »");
        }
    }
    // Missing tables are not refused one by one, but at least one of the program's tables must be
    // present. Indexes or SQLite's own tables alone do not count.
    if (schoolTables == 0) throw AppError(kEmptyBackup);
}

void checkIntegrity(Connection& c) {
    const Json rows = c.select("PRAGMA integrity_check");
    // SQLite answers with the single row "ok" when it finds nothing, and otherwise with one row
    // for each problem.
    if (rows.size() != 1 || rows[0].value("integrity_check", std::string()) != "ok") throw AppError(kDamagedBackup);
}

void checkForeignKeys(Connection& c) {
    const Json broken = c.select("PRAGMA foreign_key_check");
    if (broken.empty()) return;
    throw AppError("Restauration impossible : le fichier choisi contient des données dont les liens sont rompus (table « " +
                   broken[0].value("table", std::string("?")) + " »).");
}

}  // namespace

void checkSchoolFile(const std::filesystem::path& file) {
    try {
        Connection c(file, Connection::ReadOnlyCopy{});
        checkShape(c);
        checkIntegrity(c);
        checkForeignKeys(c);
    } catch (const DatabaseError& e) {
        // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and
        // 779 & 0xff is 11, SQLITE_CORRUPT.
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_NOTADB) throw AppError(kNotAnSqliteBackup);
        if (primary == SQLITE_CORRUPT) throw AppError(kDamagedBackup);
        throw AppError(std::string("Restauration impossible : ") + e.what());
    }
}

}  // namespace tavelune::storage
