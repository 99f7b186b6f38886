/*
 * Serves the commands of the picture gallery: lists of staff, teachers, pupils and classes, and
 * the writes that save or delete a staff entry or replace one photo. The registration at the end
 * ties each command name to its handler and declared arguments; the handlers run SQL on the
 * environment's database and keep no state between calls. A photo goes through the same JPEG check
 * whether it comes with the staff form or alone, and an update or deletion that touches no row is
 * answered with a not-found error.
 */
#include "school/screens/photos/photos.hpp"

#include <array>
#include <string>

#include "school/shared/pupils_without_photo.hpp"
#include "school/screens/teachers/teacher_form.hpp"
#include "school/shared/stored_image.hpp"
#include "shell/command_env.hpp"
#include "storage/errors.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

constexpr const char* kStaffNotFound = "Fiche du personnel introuvable.";

// The functions a staff entry may hold, stored as shown.
constexpr std::array<std::string_view, 9> kPositions = {
    "Directeur / Directrice", "Secrétaire", "Surveillant(e)", "Comptable", "Gardien",
    "Planton", "Bibliothécaire", "Personnel de service", "Autre"};

// Absent, null and non-string values all become empty text. The contains test must come first,
// because indexing a const Json with a missing key is not allowed.
std::string optionalText(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// Throws one of these three messages when the photo breaks the stored-image rules. Empty text
// passes, which is how a picture is cleared.
void requireGalleryPhoto(const std::string& photo) {
    static const StoredImageMessages messages{
        "La photo est trop volumineuse : choisissez une autre image.",
        "La photo doit être une image JPEG compressée.",
        "La photo n’est pas une image JPEG valide.",
    };
    requireStoredJpeg(photo, messages);
}

// The staff form's values as typed: nothing is trimmed, so a name of blanks is a name.
struct StaffForm {
    std::string fullName;
    std::string position;
    std::string phone;
    std::string email;
    std::string photo;
};

// The first failed check is the one reported, so an empty name hides a bad position. The name and
// the position are indexed directly because the command declares them as required.
StaffForm readStaffForm(const Json& args) {
    StaffForm form{args["full_name"].get<std::string>(), args["position"].get<std::string>(), optionalText(args, "phone"),
                   optionalText(args, "email"), optionalText(args, "photo_data")};
    if (form.fullName.empty()) throw AppError("Le nom complet est obligatoire.");
    bool known = false;
    // The comparison is exact, accents and case included: "Comptable" is accepted, "comptable" is
    // not.
    for (const auto position : kPositions) known = known || form.position == position;
    if (!known) throw AppError("Choisissez une fonction dans la liste.");
    if (!form.email.empty() && !isEmailAddress(form.email)) throw AppError("Saisissez une adresse e-mail valide.");
    requireGalleryPhoto(form.photo);
    return form;
}

Json listStaff(const Json&, CommandEnv& env) {
    return env.db.select("SELECT * FROM staff_members WHERE active=1 ORDER BY position,full_name");
}

// Only what a card shows: a teacher's pay stays off this screen.
Json listTeachers(const Json&, CommandEnv& env) {
    return env.db.select(
        "SELECT id, last_name, first_name, specialty, photo_data FROM teachers WHERE active=1 ORDER BY last_name,first_name");
}

// The pictures themselves come through `students.photos`, for the cards in view.
Json listPupils(const Json& args, CommandEnv& env) {
    // The joined fragment has to provide the alias s, which the columns, the ON clause and the
    // ordering use. The year is tested on the enrollment, since pupils themselves belong to no
    // year.
    return env.db.select(
        std::string("SELECT e.id AS enrollment_id, s.id, s.last_name, s.first_name, s.gender, s.birth_date, ") +
            kPupilHasPhoto + " AS has_photo, c.id AS class_id, c.name AS class_name FROM enrollments e JOIN " +
            kPupilsWithoutPhoto +
            " ON s.id=e.student_id "
            "JOIN classes c ON c.id=e.class_id WHERE e.academic_year_id=$1 ORDER BY c.name, s.last_name, s.first_name",
        Json::array({args["yearId"]}));
}

// Reads the classes themselves, so a class without any enrolled pupil is listed too.
Json listClasses(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name", Json::array({args["yearId"]}));
}

Json saveStaff(const Json& args, CommandEnv& env) {
    const StaffForm form = readStaffForm(args);
    // A missing or null id means a new entry; any other id edits an existing one.
    if (!args.contains("id") || args["id"].is_null()) {
        const auto inserted = env.db.execute(
            "INSERT INTO staff_members (full_name,position,phone,email,photo_data) VALUES ($1,$2,$3,$4,$5)",
            Json::array({form.fullName, form.position, form.phone, form.email, form.photo}));
        return {{"id", inserted.lastInsertId}, {"created", true}};
    }
    // Replaces all five fields, so an edit has to send the whole form: a photo_data left out is
    // stored as empty text and clears the picture.
    const auto updated = env.db.execute(
        "UPDATE staff_members SET full_name=$1,position=$2,phone=$3,email=$4,photo_data=$5 WHERE id=$6",
        Json::array({form.fullName, form.position, form.phone, form.email, form.photo, args["id"]}));
    if (updated.rowsAffected == 0) throw AppError(kStaffNotFound);
    return {{"id", args["id"]}, {"created", false}};
}

// Removes the row itself and does not merely set active to 0, so a second call with the same id
// fails.
Json deleteStaff(const Json& args, CommandEnv& env) {
    if (env.db.execute("DELETE FROM staff_members WHERE id=$1", Json::array({args["id"]})).rowsAffected == 0) {
        throw AppError(kStaffNotFound);
    }
    return nullptr;
}

// The card's kind names the table; the text of the statement is fixed for each kind.
Json setPhoto(const Json& args, CommandEnv& env) {
    struct Target {
        std::string_view kind;
        const char* statement;
        const char* notFound;
    };
    // Each statement takes the photo as $1 and the id as $2, so one parameter array fits every
    // kind. A new kind must keep that order.
    static constexpr std::array<Target, 3> targets = {{
        {"staff", "UPDATE staff_members SET photo_data=$1 WHERE id=$2", kStaffNotFound},
        {"teacher", "UPDATE teachers SET photo_data=$1 WHERE id=$2", "Professeur introuvable."},
        {"student", "UPDATE students SET photo_data=$1 WHERE id=$2", "Élève introuvable."},
    }};
    const std::string kind = args["kind"].get<std::string>();
    const std::string photo = args["photo_data"].get<std::string>();
    for (const Target& target : targets) {
        // An unknown kind matches no target and reaches the final error without its photo being
        // examined.
        if (target.kind != kind) continue;
        requireGalleryPhoto(photo);
        if (env.db.execute(target.statement, Json::array({photo, args["id"]})).rowsAffected == 0) throw AppError(target.notFound);
        return nullptr;
    }
    throw AppError("Fiche inconnue : la photo n’a pas été enregistrée.");
}

}  // namespace

void registerPhotosCommands(shell::CommandTable& table) {
    table.add({"photos.staff", Access::SignedIn, Runs::Read, {}, listStaff});
    table.add({"photos.teachers", Access::SignedIn, Runs::Read, {}, listTeachers});
    table.add({"photos.pupils", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listPupils});
    table.add({"photos.classes", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    // The photo's own rule is left to the command, so the handlers have to call
    // requireGalleryPhoto before they write.
    table.add({"photos.saveStaff", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("id")), arg::name("full_name", "Nom complet"), arg::text("position"),
                arg::optional(arg::name("phone", "Téléphone")), arg::optional(arg::text("email")),
                arg::optional(arg::text("photo_data").with(shell::rule::checkedByCommand()))},
               saveStaff});
    table.add({"photos.deleteStaff", Access::SignedIn, Runs::Write, {arg::integer("id")}, deleteStaff});
    table.add({"photos.setPhoto", Access::SignedIn, Runs::Write,
               {arg::text("kind"), arg::integer("id"), arg::text("photo_data").with(shell::rule::checkedByCommand())}, setPhoto});
}

}  // namespace tavelune::school
