#include "school/screens/students/students.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "school/screens/students/latest_enrolments.hpp"
#include "school/screens/students/photo_check.hpp"
#include "school/shared/blank_text.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "shell/command_env.hpp"
#include "shell/json_text.hpp"
#include "storage/errors.hpp"
#include "storage/years.hpp"

namespace tavelune::school {
namespace {

using shell::Access;
using shell::CommandEnv;
using shell::Json;
using shell::Runs;
namespace arg = shell::arg;

// A second pupil with the matricule, or a second enrolment of the pupil in the year.
constexpr const char* kDuplicate = "Ce matricule existe déjà ou l’élève est déjà inscrit cette année.";
constexpr const char* kSaveFailed = "Inscription impossible : ";
constexpr const char* kNotUpdated = "La fiche de l’élève n’a pas pu être mise à jour.";

// The columns of the pupil form, as the record names them.
constexpr const char* kPupilFields[] = {"registration_number", "last_name", "first_name", "gender",
                                        "birth_date", "birth_place", "address", "guardian_name",
                                        "guardian_phone", "photo_data"};

std::string text(const Json& args, const char* key) {
    return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

Json valueOrNull(const Json& args, const char* key) { return args.contains(key) ? args[key] : Json(nullptr); }

// The checks every save makes first, in this order, before anything is read or written.
void requireClassAndDate(const Json& args, bool yearGiven) {
    if (!yearGiven || valueOrNull(args, "class_id").is_null() || isBlank(text(args, "enrollment_date"))) {
        throw AppError("Choisissez la classe et la date d’inscription.");
    }
}

void requireNumberAndName(const Json& args) {
    if (isBlank(text(args, "registration_number")) || isBlank(text(args, "last_name"))) {
        throw AppError("Le matricule et le nom de l’élève sont obligatoires.");
    }
}

// A class that belongs to the year the enrolment is written in.
void requireClassOfYear(storage::Connection& c, const Json& classId, const Json& yearId) {
    const Json rows =
        c.select("SELECT id FROM classes WHERE id=$1 AND academic_year_id=$2", Json::array({classId, yearId}));
    if (rows.empty()) throw AppError("Classe introuvable.");
}

// Runs a write and words its failure as the screen shows it: a unique refusal as its own sentence
// (when the write has one), anything else after the prefix.
template <class Job>
Json reportedAs(const std::string& prefix, const char* uniqueRefusal, Job&& job) {
    try {
        return job();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (uniqueRefusal && message.find("UNIQUE") != std::string::npos) throw AppError(uniqueRefusal);
        throw AppError(prefix + message);
    }
}

// The most photos one call answers: the rows in view, never a whole school at once.
constexpr std::size_t kMostPhotosPerCall = 200;

// The enrolled pupils' keys, in the order of a JSON object's, and the columns that give them, in
// the same order: every pupil column but the photo, which travels on its own (`students.photos`)
// for the rows the page shows; `has_photo` tells whether there is one. Written as JSON text
// straight from the rows (a large school enrols thousands of pupils): the values that repeat from
// pupil to pupil (a class, a date, a place) are written once.
constexpr const char* kEnrolledKeys[] = {"address", "birth_date", "birth_place", "class_id", "class_name", "created_at",
                                         "enrollment_date", "enrollment_id", "first_name", "gender", "guardian_name",
                                         "guardian_phone", "has_photo", "id", "last_name", "notes",
                                         "registration_number", "status"};
constexpr const char* kEnrolledShared[] = {"birth_date", "birth_place", "class_name", "enrollment_date", "gender", "notes",
                                           "status"};

std::string listEnrolled(const Json& args, CommandEnv& env) {
    const std::vector<std::string_view> keys(std::begin(kEnrolledKeys), std::end(kEnrolledKeys));
    const std::vector<std::string_view> shared(std::begin(kEnrolledShared), std::end(kEnrolledShared));
    // The place among the shared columns of each key's column, or none.
    std::vector<std::optional<std::size_t>> sharedAt(keys.size());
    for (std::size_t key = 0; key < keys.size(); ++key) {
        const auto found = std::find(shared.begin(), shared.end(), keys[key]);
        if (found != shared.end()) sharedAt[key] = static_cast<std::size_t>(found - shared.begin());
    }
    shell::PackedRows out(keys, shared);
    env.db.eachRow(
        "SELECT s.address, s.birth_date, s.birth_place, e.class_id, c.name AS class_name, s.created_at, "
        "e.enrollment_date, e.id AS enrollment_id, s.first_name, s.gender, s.guardian_name, s.guardian_phone, " +
            std::string(kPupilHasPhoto) +
            " AS has_photo, s.id, s.last_name, s.notes, s.registration_number, e.status "
            "FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) +
            " ON s.id = e.student_id JOIN classes c ON c.id = e.class_id "
            "WHERE e.academic_year_id = $1 ORDER BY s.last_name, s.first_name",
        Json::array({args["yearId"]}), [&](const storage::RowView& row) {
            for (std::size_t key = 0; key < keys.size(); ++key) {
                const int column = static_cast<int>(key);
                if (sharedAt[key]) out.values(key).integer(out.shareCell(*sharedAt[key], row, column));
                else out.values(key).column(row, column);
            }
            out.endRow();
        });
    return out.take();
}

Json listClasses(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name", Json::array({args["yearId"]}));
}

// Every pupil record, with whether it is enrolled in the year and the year and class of its latest
// enrolment (latest year start first, then latest enrolment). A choice carries what the
// re-enrolment shows of it (its label, whether it may be chosen, its photo), not the whole record:
// a large school's three thousand records were half a megabyte to read at every opening.
// Written as JSON text straight from the rows (a large school lists thousands of pupils), each
// choice's keys in the order of a JSON object's, the year and class of the latest enrolment
// written once each; the enrolments are read once, with the records, in one read transaction.
std::string listChoices(const Json& args, CommandEnv& env) {
    enum Column { Id, RegistrationNumber, LastName, FirstName, HasPhoto };
    enum Key { EnrolledKey, FirstNameKey, HasPhotoKey, IdKey, LastClassKey, LastNameKey, LastYearKey, RegistrationKey };
    enum Shared { SharedClass, SharedYear };
    shell::PackedRows out({"enrolled_current_year", "first_name", "has_photo", "id", "last_class", "last_name", "last_year",
                           "registration_number"},
                          {"last_class", "last_year"});
    const LatestEnrolments::Pupil none;
    std::size_t count = 0;
    env.db.readTogether([&](storage::Connection& c) {
        const LatestEnrolments latest = latestEnrolments(c, args["yearId"].get<std::int64_t>());
        // The index of each year's and class's shared value, and of null, once each.
        std::vector<std::int64_t> sharedYear(latest.yearLabels.size(), -1);
        std::vector<std::int64_t> sharedClass(latest.classNames.size(), -1);
        const auto shareOnce = [&](std::size_t shared, std::vector<std::int64_t>& indexes,
                                   const std::vector<std::string>& values, std::int32_t place) {
            if (place < 0) return out.share(shared, "null");
            std::int64_t& index = indexes[static_cast<std::size_t>(place)];
            if (index < 0) index = out.share(shared, values[static_cast<std::size_t>(place)]);
            return index;
        };
        c.eachRow("SELECT s.id, s.registration_number, s.last_name, s.first_name, " + std::string(kPupilHasPhoto) +
                      " AS has_photo FROM " + std::string(kPupilsWithoutPhoto) + " ORDER BY s.last_name, s.first_name",
                  Json::array(), [&](const storage::RowView& row) {
                      const auto found = latest.pupils.find(row.integer(Id));
                      const LatestEnrolments::Pupil& pupil = found != latest.pupils.end() ? found->second : none;
                      out.values(EnrolledKey).integer(pupil.enrolledInViewedYear ? 1 : 0);
                      out.values(FirstNameKey).column(row, FirstName);
                      out.values(HasPhotoKey).column(row, HasPhoto);
                      out.values(IdKey).column(row, Id);
                      out.values(LastClassKey).integer(shareOnce(SharedClass, sharedClass, latest.classNames, pupil.klass));
                      out.values(LastNameKey).column(row, LastName);
                      out.values(LastYearKey).integer(shareOnce(SharedYear, sharedYear, latest.yearLabels, pupil.year));
                      out.values(RegistrationKey).column(row, RegistrationNumber);
                      ++count;
                  });
    });
    out.rowsWritten(count);
    return out.take();
}

// The photos of the pupil records asked for, as {id, photo_data} ("" when a pupil has none); ids
// that name no pupil are left out.
Json listPhotos(const Json& args, CommandEnv& env) {
    const Json& ids = args["ids"];
    if (ids.size() > kMostPhotosPerCall) throw AppError("Trop de photos demandées à la fois.");
    for (const Json& id : ids) {
        if (!id.is_number_integer()) throw AppError("Identifiant d’élève invalide.");
    }
    return env.db.select(
        "SELECT id, COALESCE(photo_data,'') AS photo_data FROM students "
        "WHERE id IN (SELECT value FROM json_each($1)) ORDER BY id",
        Json::array({ids.dump()}));
}

// A new pupil with its first enrolment, or a known pupil enrolled again, in the given year. The
// pupil and its enrolment are written together or not at all.
Json enrol(const Json& args, CommandEnv& env) {
    const std::string mode = text(args, "mode");
    if (mode != "new" && mode != "existing") throw AppError("Mode d’inscription inconnu.");
    const Json yearId = valueOrNull(args, "yearId");
    requireClassAndDate(args, !yearId.is_null());
    if (mode == "new") requireNumberAndName(args);
    if (mode == "existing" && valueOrNull(args, "existing_id").is_null()) {
        throw AppError("Choisissez l’élève à réinscrire.");
    }
    const std::string photo = text(args, "photo_data");
    requireStorablePhoto(photo);

    return reportedAs(kSaveFailed, kDuplicate, [&] {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            storage::assertYearOpen(env.db, yearId);
            requireClassOfYear(c, args["class_id"], yearId);
            Json studentId;
            if (mode == "new") {
                // Matricule and names trimmed; the other fields as typed.
                studentId = c.execute(
                                 "INSERT INTO students (registration_number,last_name,first_name,gender,birth_date,"
                                 "birth_place,address,guardian_name,guardian_phone,photo_data) "
                                 "VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10)",
                                 Json::array({trimBlanks(text(args, "registration_number")),
                                              trimBlanks(text(args, "last_name")), trimBlanks(text(args, "first_name")),
                                              text(args, "gender"), text(args, "birth_date"), text(args, "birth_place"),
                                              text(args, "address"), text(args, "guardian_name"),
                                              text(args, "guardian_phone"), photo}))
                                .lastInsertId;
            } else {
                studentId = args["existing_id"];
                if (c.select("SELECT id FROM students WHERE id=$1", Json::array({studentId})).empty()) {
                    throw AppError("Élève introuvable.");
                }
                // Re-enrolment keeps the record; only a photo the form holds replaces the stored one.
                if (!photo.empty()) {
                    c.execute("UPDATE students SET photo_data=$1 WHERE id=$2", Json::array({photo, studentId}));
                }
            }
            const auto enrolment = c.execute(
                "INSERT INTO enrollments (academic_year_id,student_id,class_id,enrollment_date) VALUES ($1,$2,$3,$4)",
                Json::array({yearId, studentId, args["class_id"], text(args, "enrollment_date")}));
            return Json{{"student_id", studentId}, {"enrollment_id", enrolment.lastInsertId}, {"created", mode == "new"}};
        });
    });
}

// The pupil's record (shared by every year) and the class and date of the enrolment edited.
Json update(const Json& args, CommandEnv& env) {
    requireClassAndDate(args, true);
    requireNumberAndName(args);
    const std::string photo = text(args, "photo_data");
    requireStorablePhoto(photo);

    return reportedAs(kSaveFailed, kDuplicate, [&] {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            const Json rows = c.select("SELECT id, academic_year_id, student_id FROM enrollments WHERE id=$1",
                                       Json::array({args["enrollmentId"]}));
            if (rows.empty()) throw AppError(kNotUpdated);
            const Json& enrolment = rows.front();
            storage::assertYearOpen(env.db, enrolment["academic_year_id"]);
            requireClassOfYear(c, args["class_id"], enrolment["academic_year_id"]);
            const auto pupil = c.execute(
                "UPDATE students SET registration_number=$1,last_name=$2,first_name=$3,gender=$4,birth_date=$5,"
                "birth_place=$6,address=$7,guardian_name=$8,guardian_phone=$9,photo_data=$10 WHERE id=$11",
                Json::array({trimBlanks(text(args, "registration_number")), trimBlanks(text(args, "last_name")),
                             trimBlanks(text(args, "first_name")), text(args, "gender"), text(args, "birth_date"),
                             text(args, "birth_place"), trimBlanks(text(args, "address")),
                             trimBlanks(text(args, "guardian_name")), trimBlanks(text(args, "guardian_phone")), photo,
                             enrolment["student_id"]}));
            const auto placement =
                c.execute("UPDATE enrollments SET class_id=$1,enrollment_date=$2 WHERE id=$3 AND academic_year_id=$4",
                          Json::array({args["class_id"], text(args, "enrollment_date"), enrolment["id"],
                                       enrolment["academic_year_id"]}));
            if (pupil.rowsAffected == 0 || placement.rowsAffected == 0) throw AppError(kNotUpdated);
            return Json{{"student_id", enrolment["student_id"]}, {"enrollment_id", enrolment["id"]}};
        });
    });
}

// Takes the pupil out of the enrolment's year with what hangs on that enrolment; the record goes
// too when it was its last enrolment.
Json removeFromYear(const Json& args, CommandEnv& env) {
    return reportedAs("Suppression impossible : ", nullptr, [&] {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            const Json rows = c.select("SELECT id, academic_year_id, student_id FROM enrollments WHERE id=$1",
                                       Json::array({args["enrollmentId"]}));
            if (rows.empty()) throw AppError("Cette inscription n’existe plus.");
            const Json& enrolment = rows.front();
            storage::assertYearOpen(env.db, enrolment["academic_year_id"]);
            const Json id = Json::array({enrolment["id"]});
            c.execute("DELETE FROM payments WHERE enrollment_id=$1", id);
            c.execute("DELETE FROM activity_enrollments WHERE enrollment_id=$1", id);
            c.execute("DELETE FROM grades WHERE enrollment_id=$1", id);
            c.execute("DELETE FROM enrollments WHERE id=$1 AND academic_year_id=$2",
                      Json::array({enrolment["id"], enrolment["academic_year_id"]}));
            const Json left = c.select("SELECT COUNT(*) AS total FROM enrollments WHERE student_id=$1",
                                       Json::array({enrolment["student_id"]}));
            const bool lastEnrolment = left.front()["total"].get<std::int64_t>() == 0;
            if (lastEnrolment) c.execute("DELETE FROM students WHERE id=$1", Json::array({enrolment["student_id"]}));
            return Json{{"student_deleted", lastEnrolment}};
        });
    });
}

// What each field of the pupil form may hold; emptiness is the save's own check.
shell::ArgRule pupilFieldRule(std::string_view field) {
    namespace rule = shell::rule;
    if (field == "gender") return rule::oneOf("Sexe", {"Féminin", "Masculin"});
    if (field == "birth_date") return rule::date("Date de naissance");
    if (field == "photo_data") return rule::checkedByCommand();  // requireStorablePhoto
    if (field == "registration_number") return rule::text("Matricule", rule::kNameLength);
    if (field == "last_name") return rule::text("Nom", rule::kNameLength);
    if (field == "first_name") return rule::text("Prénom(s)", rule::kNameLength);
    if (field == "birth_place") return rule::text("Lieu de naissance", rule::kNameLength);
    if (field == "guardian_name") return rule::text("Responsable", rule::kNameLength);
    if (field == "guardian_phone") return rule::text("Téléphone responsable", rule::kNameLength);
    return rule::text("Adresse", rule::kNameLength);
}

std::vector<shell::ArgSpec> pupilFormArgs() {
    std::vector<shell::ArgSpec> specs;
    for (const char* field : kPupilFields) specs.push_back(arg::optional(arg::text(field)).with(pupilFieldRule(field)));
    specs.push_back(arg::optional(arg::integer("class_id")));
    specs.push_back(arg::optional(arg::text("enrollment_date")).with(shell::rule::date("Date d’inscription")));
    return specs;
}

}  // namespace

void registerStudentsCommands(shell::CommandTable& table) {
    table.add({"students.list", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, nullptr, nullptr, listEnrolled});
    table.add({"students.classes", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    table.add({"students.choices", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, nullptr, nullptr, listChoices});
    table.add({"students.photos", Access::SignedIn, Runs::Read, {arg::array("ids")}, listPhotos});

    std::vector<shell::ArgSpec> enrolArgs = {arg::optional(arg::integer("yearId")), arg::text("mode"),
                                             arg::optional(arg::integer("existing_id"))};
    for (auto& spec : pupilFormArgs()) enrolArgs.push_back(std::move(spec));
    table.add({"students.enrol", Access::SignedIn, Runs::Write, std::move(enrolArgs), enrol});

    std::vector<shell::ArgSpec> updateArgs = {arg::integer("enrollmentId")};
    for (auto& spec : pupilFormArgs()) updateArgs.push_back(std::move(spec));
    table.add({"students.update", Access::SignedIn, Runs::Write, std::move(updateArgs), update});

    table.add({"students.remove", Access::SignedIn, Runs::Write, {arg::integer("enrollmentId")}, removeFromYear});
}

}  // namespace tavelune::school
