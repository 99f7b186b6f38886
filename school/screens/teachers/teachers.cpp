#include "school/screens/teachers/teachers.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "school/screens/teachers/teacher_form.hpp"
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

constexpr const char* kTeacherNotFound = "Professeur introuvable.";

Json listTeachers(const Json& args, CommandEnv& env) {
    return env.db.select(
        "SELECT t.*, GROUP_CONCAT(DISTINCT c.name) AS class_names FROM teachers t "
        "LEFT JOIN teacher_classes tc ON tc.teacher_id=t.id AND tc.academic_year_id=$1 "
        "LEFT JOIN classes c ON c.id=tc.class_id "
        "GROUP BY t.id ORDER BY t.active DESC,t.last_name,t.first_name",
        Json::array({args["yearId"]}));
}

Json listClasses(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT * FROM classes WHERE academic_year_id=$1 ORDER BY name", Json::array({args["yearId"]}));
}

Json listLinks(const Json& args, CommandEnv& env) {
    return env.db.select("SELECT teacher_id,class_id FROM teacher_classes WHERE academic_year_id=$1",
                         Json::array({args["yearId"]}));
}

// Every ticked class must be a class of the year the links are written for.
void requireClassesOfYear(storage::Connection& c, const Json& yearId, const std::vector<std::int64_t>& classIds) {
    for (const std::int64_t classId : classIds) {
        const Json found =
            c.select("SELECT id FROM classes WHERE id=$1 AND academic_year_id=$2", Json::array({classId, yearId}));
        if (found.empty()) throw AppError("Classe introuvable.");
    }
}

// Writes the teacher's fields; answers the teacher's id.
std::int64_t writeTeacher(storage::Connection& c, const TeacherForm& form) {
    const Json values = Json::array({form.employeeNumber, form.lastName, form.firstName, form.phone, form.email,
                                     form.specialty, form.hireDate, form.baseSalary, form.dependents, form.photoData});
    if (form.id.is_null()) {
        const auto inserted = c.execute(
            "INSERT INTO teachers (employee_number,last_name,first_name,phone,email,specialty,hire_date,base_salary,"
            "dependents,photo_data) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10)",
            values);
        if (inserted.lastInsertId == 0) throw AppError("Identifiant du professeur introuvable.");
        return inserted.lastInsertId;
    }
    if (c.select("SELECT id FROM teachers WHERE id=$1", Json::array({form.id})).empty()) throw AppError(kTeacherNotFound);
    Json withId = values;
    withId.push_back(form.id);
    c.execute(
        "UPDATE teachers SET employee_number=$1,last_name=$2,first_name=$3,phone=$4,email=$5,specialty=$6,"
        "hire_date=$7,base_salary=$8,dependents=$9,photo_data=$10 WHERE id=$11",
        withId);
    return form.id.get<std::int64_t>();
}

// Makes the teacher's links in the year exactly the ticked classes. A class that is unticked loses
// the teacher's assignments first, then the link, so nothing brings the link back at the next start.
void writeLinks(storage::Connection& c, const Json& yearId, std::int64_t teacherId,
                const std::vector<std::int64_t>& classIds) {
    const Json current = c.select("SELECT class_id FROM teacher_classes WHERE academic_year_id=$1 AND teacher_id=$2",
                                  Json::array({yearId, teacherId}));
    for (const std::int64_t classId : classIds) {
        c.execute("INSERT OR IGNORE INTO teacher_classes (academic_year_id,teacher_id,class_id) VALUES ($1,$2,$3)",
                  Json::array({yearId, teacherId, classId}));
    }
    std::vector<std::int64_t> removed;
    for (const Json& row : current) {
        const std::int64_t classId = row["class_id"].get<std::int64_t>();
        if (std::find(classIds.begin(), classIds.end(), classId) == classIds.end()) removed.push_back(classId);
    }
    for (const std::int64_t classId : removed) {
        c.execute("DELETE FROM teacher_assignments WHERE academic_year_id=$1 AND teacher_id=$2 AND class_id=$3",
                  Json::array({yearId, teacherId, classId}));
    }
    for (const std::int64_t classId : removed) {
        c.execute("DELETE FROM teacher_classes WHERE academic_year_id=$1 AND teacher_id=$2 AND class_id=$3",
                  Json::array({yearId, teacherId, classId}));
    }
}

// One transaction: a refused save, new or edit, leaves nothing of itself behind. The year guard and
// the class checks run inside it, under the write lock, on the state the write changes.
Json saveTeacher(const Json& args, CommandEnv& env) {
    const TeacherForm form = readTeacherForm(args);
    try {
        return env.db.transaction([&](storage::Connection& c) -> Json {
            storage::assertYearOpen(env.db, form.yearId);
            if (form.classIds.empty()) throw AppError("Sélectionnez au moins une classe pour ce professeur.");
            requireClassesOfYear(c, form.yearId, form.classIds);
            const std::int64_t id = writeTeacher(c, form);
            writeLinks(c, form.yearId, id, form.classIds);
            return {{"id", id}, {"created", form.id.is_null()}};
        });
    } catch (const std::exception& e) {
        // The link inserts ignore duplicates: a unique refusal can only be the employee number.
        if (std::string(e.what()).find("UNIQUE") != std::string::npos) throw AppError("Ce numéro d’employé existe déjà.");
        throw;
    }
}

// Teachers are global: archiving works whatever year is viewed, and changes nothing but the flag.
// The page sends the state it asks for, from the row it showed (0 to archive an active teacher, 1
// to bring back an archived one), so a second click on the same view asks the same again instead
// of undoing the first.
Json toggleActive(const Json& args, CommandEnv& env) {
    const std::int64_t active = args["active"].get<std::int64_t>();
    return env.db.transaction([&](storage::Connection& c) -> Json {
        if (c.select("SELECT id FROM teachers WHERE id=$1", Json::array({args["id"]})).empty()) {
            throw AppError(kTeacherNotFound);
        }
        c.execute("UPDATE teachers SET active=$1 WHERE id=$2", Json::array({active, args["id"]}));
        return {{"id", args["id"]}, {"active", active}};
    });
}

}  // namespace

void registerTeachersCommands(shell::CommandTable& table) {
    table.add({"teachers.list", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listTeachers});
    table.add({"teachers.classes", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listClasses});
    table.add({"teachers.links", Access::SignedIn, Runs::Read, {arg::integer("yearId")}, listLinks});
    table.add({"teachers.save", Access::SignedIn, Runs::Write,
               {arg::optional(arg::integer("id")), arg::optional(arg::integer("yearId")),
                arg::name("employee_number", "Matricule"), arg::name("last_name", "Nom"),
                arg::optional(arg::name("first_name", "Prénom(s)")), arg::optional(arg::name("phone", "Téléphone")),
                arg::optional(arg::text("email")), arg::optional(arg::name("specialty", "Spécialité")),
                arg::optional(arg::text("hire_date")), arg::optional(arg::number("base_salary")),
                arg::optional(arg::number("dependents")),
                arg::optional(arg::text("photo_data").with(shell::rule::checkedByCommand())),
                arg::array("class_ids")},
               saveTeacher});
    table.add({"teachers.toggleActive", Access::SignedIn, Runs::Write,
               {arg::integer("id"), arg::integer("active").with(shell::rule::count("Statut du professeur", 0, 1))}, toggleActive});
}

}  // namespace tavelune::school
