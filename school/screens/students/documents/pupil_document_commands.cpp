/*
 * Turns the JSON arguments the page sends into calls of the three pupil document generators.
 * registerPupilDocumentCommands enters each handler in the command table with its argument list; a
 * handler looks up the year, reads its other arguments leniently and returns the generator's
 * answer. Whether the selection names any pupil is left to the generators.
 */
#include <string>
#include <vector>

#include "school/screens/students/documents/pupil_document_parts.hpp"
#include "school/screens/students/documents/pupil_documents.hpp"
#include "shell/command_env.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// A key left out and an explicit null come out the same; the test also keeps the const operator[]
// from meeting a missing key, which it does not allow.
Json argOrNull(const Json& args, const char* key) { return args.contains(key) ? args[key] : Json(nullptr); }

std::string textArg(const Json& args, const char* key) {
    const Json value = argOrNull(args, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The year a document is about, read from the database rather than taken from the page: its
// row, or only the identifier when no year has it (the document then finds nobody in it).
Json viewedYear(const Json& args, CommandEnv& env) {
    const Json yearId = argOrNull(args, "yearId");
    if (yearId.is_null()) return nullptr;
    const Json year = pupil_documents::readYear(env.db, yearId);
    // With yearId 999 and no such row the list generator still gets an object with the id 999,
    // selects no pupils and refuses with kNoPupilMatchesFilters.
    return year.is_null() ? Json{{"id", yearId}} : year;
}

Json printList(const Json& args, CommandEnv& env) {
    return generateStudentListPdf(env.db, env.dialogs, viewedYear(args, env), argOrNull(args, "classId"),
                                  textArg(args, "gender"));
}

Json printRecord(const Json& args, CommandEnv& env) {
    return generateStudentRecordPdf(env.db, env.dialogs, viewedYear(args, env), argOrNull(args, "enrollmentId"));
}

Json printNotebook(const Json& args, CommandEnv& env) {
    std::vector<std::string> sections;
    // Entries that are not strings are skipped, the others keep their order, and a missing list
    // gives no sections.
    for (const Json& key : argOrNull(args, "sections").is_array() ? args["sections"] : Json::array())
        if (key.is_string()) sections.push_back(key.get<std::string>());
    return generateCorrespondenceNotebookPdf(env.db, env.dialogs, viewedYear(args, env),
                                             argOrNull(args, "enrollmentId"), argOrNull(args, "pageCount"), sections);
}

}  // namespace

void registerPupilDocumentCommands(shell::CommandTable& table) {
    // Optional arguments let an empty choice through, so the user reads the generator's own
    // sentence; a wrong type, such as "6e A" for classId, is refused before the handler runs.
    const auto yearId = arg::optional(arg::integer("yearId"));
    const auto enrollmentId = arg::optional(arg::integer("enrollmentId"));
    table.add({"pupilDocuments.list", Access::SignedIn, Runs::Read,
               {yearId, arg::optional(arg::integer("classId")), arg::optional(arg::text("gender"))}, printList});
    table.add({"pupilDocuments.record", Access::SignedIn, Runs::Read, {yearId, enrollmentId}, printRecord});
    table.add({"pupilDocuments.notebook", Access::SignedIn, Runs::Read,
               {yearId, enrollmentId, arg::optional(arg::any("pageCount")), arg::optional(arg::array("sections"))},
               printNotebook});
}

}  // namespace tavelune::school
