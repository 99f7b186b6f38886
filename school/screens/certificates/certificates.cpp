/*
 * Serves the certificates screen: it lists templates and the year's pupils, turns an uploaded file
 * into body text, saves and deletes templates, and issues the PDF. Handlers take JSON arguments
 * already declared in the command table and either return JSON or throw an AppError with a French
 * message. Reading a file stores nothing; its text reaches the database only when it is sent back
 * through a save. Both template writes first require an open year, while issuing hands its request
 * to the document code without that check.
 */
#include "school/screens/certificates/certificates.hpp"

#include <optional>
#include <string>

#include "school/screens/certificates/certificate_document.hpp"
#include "school/screens/certificates/template_file.hpp"
#include "school/shared/blank_text.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

constexpr const char* kNameRequired = "Saisissez le nom du modèle.";
constexpr const char* kTitleRequired = "Saisissez le titre du certificat.";
constexpr const char* kBodyRequired = "Le contenu du modèle est vide.";

// Absent and null both become an empty string, so optional text needs no separate case in the
// handlers.
std::string textArg(const Json& args, const char* key) {
    const auto found = args.find(key);
    return found == args.end() || found->is_null() ? std::string() : found->get<std::string>();
}

// Keeps absent and null apart from any real id, which lets a save choose between insert and update
// and lets issuing report an incomplete selection.
std::optional<std::int64_t> idArg(const Json& args, const char* key) {
    const auto found = args.find(key);
    if (found == args.end() || found->is_null()) return std::nullopt;
    return found->get<std::int64_t>();
}

// An absent year becomes null instead of an exception, so the open-year check can refuse it with
// its own message.
Json yearArg(const Json& args) { return args.value("yearId", Json(nullptr)); }

Json listTemplates(const Json&, CommandEnv& env) {
    // The query names no collation, so ignoring case depends on how the name column is defined.
    return env.db.select("SELECT * FROM certificate_templates ORDER BY name");
}

Json listEnrollments(const Json& args, CommandEnv& env) {
    // These are inner joins, so an enrollment without a matching student or class is left out. The
    // year is a required argument, which is why it is read directly.
    return env.db.select(
        "SELECT e.id AS enrollment_id,e.enrollment_date,s.registration_number,s.last_name,s.first_name,"
        "c.name AS class_name,c.room FROM enrollments e JOIN students s ON s.id=e.student_id "
        "JOIN classes c ON c.id=e.class_id WHERE e.academic_year_id=$1 ORDER BY c.name,s.last_name,s.first_name",
        Json::array({args["yearId"]}));
}

Json readFile(const Json& args, CommandEnv&) {
    return {{"text", readUploadedTemplate(textArg(args, "fileName"), textArg(args, "content"))}};
}

// Templates belong to no year, but a save needs an open viewed year.
Json saveTemplate(const Json& args, CommandEnv& env) {
    // The year is checked before the fields: a closed year is reported even when the name is empty
    // too.
    storage::assertYearOpen(env.db, yearArg(args));
    // Trimming comes before the empty checks, so a name of spaces and line breaks is refused and
    // the stored values carry no outer blanks.
    const std::string name = trimBlanks(textArg(args, "name"));
    const std::string title = trimBlanks(textArg(args, "title"));
    const std::string body = trimBlanks(textArg(args, "body"));
    if (name.empty()) throw AppError(kNameRequired);
    if (title.empty()) throw AppError(kTitleRequired);
    if (body.empty()) throw AppError(kBodyRequired);
    const std::string sourceFile = textArg(args, "source_file_name");

    // A given id means update; a null or absent one means insert.
    if (const auto id = idArg(args, "id")) {
        // The update stamps updated_at itself, whereas the insert below leaves that column to the
        // table.
        const auto written = env.db.execute(
            "UPDATE certificate_templates SET name=$1,title=$2,body=$3,source_file_name=$4,"
            "updated_at=CURRENT_TIMESTAMP WHERE id=$5",
            Json::array({name, title, body, sourceFile, *id}));
        // A template deleted meanwhile must not be reported as saved.
        if (written.rowsAffected == 0) throw AppError(kTemplateNotFound);
        return {{"id", *id}, {"created", false}};
    }
    const auto written = env.db.execute(
        "INSERT INTO certificate_templates (name,title,body,source_file_name) VALUES ($1,$2,$3,$4)",
        Json::array({name, title, body, sourceFile}));
    return {{"id", written.lastInsertId}, {"created", true}};
}

Json deleteTemplate(const Json& args, CommandEnv& env) {
    storage::assertYearOpen(env.db, yearArg(args));
    // The row count is not looked at, so deleting an id that has no row also returns null.
    env.db.execute("DELETE FROM certificate_templates WHERE id=$1", Json::array({args["id"]}));
    return nullptr;
}

// Missing ids are passed on as empty optionals; the document code refuses them with its message
// about choosing a template and a pupil.
Json issueCertificate(const Json& args, CommandEnv& env) {
    CertificateRequest request;
    request.yearId = idArg(args, "yearId");
    request.enrollmentId = idArg(args, "enrollmentId");
    request.templateId = idArg(args, "templateId");
    request.issueDate = textArg(args, "issueDate");
    // A number made only of blanks becomes empty and so selects the automatic number.
    request.certificateNumber = trimBlanks(textArg(args, "certificateNumber"));
    return generateCertificatePdf(env.db, env.dialogs, request);
}

}  // namespace

void registerCertificatesCommands(shell::CommandTable& table) {
    table.add({"certificates.templates", Access::SignedIn, Runs::Read, {}, listTemplates});
    table.add({"certificates.enrollments", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listEnrollments});
    // The content is left to the command's own checks, because the file reader decides what is
    // readable and words the refusal.
    table.add({"certificates.readFile", Access::SignedIn, Runs::Read,
               {arg::optional(arg::name("fileName", "Nom du fichier")),
                arg::optional(arg::text("content").with(shell::rule::checkedByCommand()))},
               readFile});
    // The year is optional here although a save needs one: a call without it passes the table and
    // is refused by the handler's year check. The same goes for deleting.
    table.add({"certificates.save", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("id")), arg::optional(arg::integer("yearId")),
                arg::name("name", "Nom du modèle"), arg::name("title", "Titre du certificat"),
                arg::text("body").with(shell::rule::text("Contenu du modèle", shell::rule::kBodyLength)),
                arg::optional(arg::name("source_file_name", "Nom du fichier"))},
               saveTemplate});
    table.add({"certificates.delete", Access::SignedIn, Runs::Write,
               {arg::integer("id"), arg::optional(arg::integer("yearId"))}, deleteTemplate});
    // Runs as a read because only a PDF file is written, not the database. The three ids are
    // optional so that an incomplete selection reaches the handler.
    table.add({"certificates.issue", Access::SignedIn, Runs::Read,
               {arg::optional(arg::integer("yearId")), arg::optional(arg::integer("enrollmentId")),
                arg::optional(arg::integer("templateId")),
                arg::optional(arg::text("issueDate").with(shell::rule::date("Date de délivrance"))),
                arg::optional(arg::name("certificateNumber", "Numéro du certificat"))},
               issueCertificate});
}

}  // namespace tavelune::school
