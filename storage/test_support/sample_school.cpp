/*
 * Makes school data for tests in two ways. fillSampleSchool writes a whole school of a given size
 * in one transaction: the people shared by all years first, then for each year its structure, its
 * pupils' records and its office records, each step building on rows the earlier ones left. Values
 * are worked out from counters and row ids, so no random source is involved. SchoolRows inserts
 * single rows through a callable that hides whether a Database or a Connection does the work, and
 * its inserting methods return the new id for use in the next call.
 */
#include "storage/test_support/sample_school.hpp"

#include <string>

namespace tavelune::testing {
namespace {

using storage::Connection;
using storage::Json;

// Numbers 0 … $1 − 1, for the statements that make many rows at once.
const std::string kCounter = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1 < $1) ";
// The column k lets a statement take the first periods with p.k<$2: 3 gives the three terms, 5
// adds both semesters, and 6 or more gives the whole list.
const std::string kPeriods =
    "WITH p(label, k) AS (VALUES ('1er trimestre',0),('2e trimestre',1),('3e trimestre',2),('Semestre 1',3),"
    "('Semestre 2',4),('Annuel',5)) ";

// The year must already have a row in the table: MIN over no rows gives null, not an id. The table
// name is joined into the text because SQL cannot bind identifiers.
std::int64_t firstId(Connection& c, const std::string& table, std::int64_t yearId) {
    return c.select("SELECT MIN(id) AS id FROM " + table + " WHERE academic_year_id = $1", Json::array({yearId}))[0]["id"]
        .get<std::int64_t>();
}

void fillGlobalRows(Connection& c, const SampleSchoolSize& size) {
    c.execute(
        "INSERT INTO users (full_name,username,password_hash,salt,role,profile_completed) VALUES "
        "('Directeur Test','directeur','hash','salt','directeur',1),('Secrétaire Test','secretaire','hash','salt',"
        "'secretaire',1)");
    c.execute(
        "INSERT INTO school_discipline_sections (title,content,sort_order) VALUES "
        "('Tenue','Uniforme obligatoire.',0),('Horaires','Arrivée à 7 h 30.',1)");
    // Pay and dependents vary with the counter: row 5 becomes T0005 with a base salary of 650000
    // and 1 dependent.
    c.execute(kCounter +
                  "INSERT INTO teachers (employee_number,last_name,first_name,specialty,hire_date,base_salary,dependents) "
                  "SELECT printf('T%04d',i),'Enseignant '||i,'Prénom','Matière','2014-09-01',400000+50000*i,i%4 FROM n",
              Json::array({size.teachers}));
    c.execute(
        "INSERT INTO staff_members (full_name,position) VALUES ('Gardien Test','Gardien'),"
        "('Cuisinière Test','Cuisinière'),('Comptable Test','Comptable')");
    c.execute(kCounter +
                  "INSERT INTO students (registration_number,last_name,first_name,gender,birth_date,birth_place,"
                  "guardian_name,guardian_phone) SELECT printf('M%05d',i),'Élève '||i,'Prénom '||i,"
                  "CASE i%2 WHEN 0 THEN 'Féminin' ELSE 'Masculin' END,'2012-01-15','Antananarivo','Parent '||i,"
                  "'034 00 000 00' FROM n",
              Json::array({size.pupils}));
}

// Classes and subjects come first because the assignments are a join of the two, and the link
// tables are in turn read from the assignments.
void fillYearStructure(Connection& c, const SampleSchoolSize& size, std::int64_t yearId, std::int64_t firstTeacher) {
    // The counter text in front of each statement takes $1 as its limit, so the statement's own
    // parameters start at $2.
    const Json year = Json::array({size.classesPerYear, yearId});
    c.execute(kCounter +
                  "INSERT INTO classes (academic_year_id,name,level,capacity,room) "
                  "SELECT $2,'Classe '||(i+1),'Niveau '||(i%6+1),40,'Salle '||(i+1) FROM n",
              year);
    c.execute(kCounter +
                  "INSERT INTO subjects (academic_year_id,name,code,default_coefficient) "
                  "SELECT $2,'Matière '||(i+1),'M'||(i+1),1+i%4 FROM n",
              Json::array({size.subjectsPerYear, yearId}));
    const std::int64_t firstSubject = firstId(c, "subjects", yearId);
    // Each class gets every subject of the year, and teachers are dealt out to subjects in
    // rotation. With first teacher 1, first subject 11 and 3 teachers, subject 15 goes to teacher
    // 1+(4%3) = 2. This relies on the teachers having consecutive ids.
    c.execute(
        "INSERT INTO teacher_assignments (academic_year_id,teacher_id,class_id,subject_id) "
        "SELECT $1,$2+((s.id-$3)%$4),c.id,s.id FROM classes c JOIN subjects s ON s.academic_year_id=c.academic_year_id "
        "WHERE c.academic_year_id=$1",
        Json::array({yearId, firstTeacher, firstSubject, size.teachers}));
    // A teacher who has several subjects in one class appears several times in the assignments;
    // DISTINCT reduces that to one row per class.
    c.execute(
        "INSERT INTO teacher_classes (academic_year_id,teacher_id,class_id) "
        "SELECT DISTINCT academic_year_id,teacher_id,class_id FROM teacher_assignments WHERE academic_year_id=$1",
        Json::array({yearId}));
    c.execute(
        "INSERT INTO subject_classes (academic_year_id,subject_id,class_id) "
        "SELECT DISTINCT academic_year_id,subject_id,class_id FROM teacher_assignments WHERE academic_year_id=$1",
        Json::array({yearId}));
    c.execute(
        "INSERT INTO activities (academic_year_id,name,category,fee,description) VALUES "
        "($1,'Football','Sport',5000,''),($1,'Chorale','Culture',3000,''),($1,'Théâtre','Culture',4000,'')",
        Json::array({yearId}));
    c.execute(
        "INSERT INTO payment_categories (academic_year_id,name,amount,frequency) VALUES ($1,'Droit d''inscription',20000,"
        "'unique')",
        Json::array({yearId}));
    // The payments written later look up the monthly fee by the name 'Écolage', so a change of
    // name here must be made there too.
    c.execute(
        "INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) "
        "SELECT $1,id,'Écolage',30000,'mensuel' FROM classes WHERE academic_year_id=$1 "
        "UNION ALL SELECT $1,id,'Droit d''inscription',20000,'unique' FROM classes WHERE academic_year_id=$1",
        Json::array({yearId}));
}

void fillYearPupils(Connection& c, const SampleSchoolSize& size, std::int64_t yearId, int yearIndex, int startYear) {
    // Each year enrols a window of pupils that moves on by this step. With 100 pupils, 40 enrolled
    // and 4 years, the step is 20 and the offsets are 0, 20, 40 and 60, so neighbouring years
    // share 20 pupils. A single year gets step 0, which also avoids dividing by zero.
    const int slide = size.years > 1 ? (size.pupils - size.enrolledPerYear) / (size.years - 1) : 0;
    const std::int64_t firstClass = firstId(c, "classes", yearId);
    // The inner ORDER BY makes the window well defined. Pupils are spread over the year's
    // consecutive class ids: with first class 5 and 4 classes, pupil 10 goes to class 5+(10%4) =
    // 7.
    c.execute(
        "INSERT INTO enrollments (academic_year_id,student_id,class_id,enrollment_date) "
        "SELECT $1,id,$2+(id%$3),$4 FROM (SELECT id FROM students ORDER BY id LIMIT $5 OFFSET $6)",
        Json::array({yearId, firstClass, size.classesPerYear, std::to_string(startYear) + "-09-01", size.enrolledPerYear,
                     yearIndex * slide}));
    // One grade for each enrolment, subject and period. The remainder by 21 keeps scores within 0
    // to 20: enrolment 2, subject 3 and k 1 give 24%21 = 3.
    c.execute(kPeriods +
                  "INSERT INTO grades (academic_year_id,enrollment_id,subject_id,period,score,coefficient,appreciation) "
                  "SELECT $1,e.id,s.id,p.label,(e.id*7+s.id*3+p.k)%21,s.default_coefficient,'' FROM enrollments e "
                  "JOIN subjects s ON s.academic_year_id=e.academic_year_id JOIN p ON p.k<$2 WHERE e.academic_year_id=$1",
              Json::array({yearId, size.periods}));
    c.execute(kPeriods +
                  "INSERT INTO report_card_details (academic_year_id,enrollment_id,period,conduct,absences,tardiness,"
                  "general_appreciation) SELECT $1,e.id,p.label,'Bonne',e.id%3,e.id%2,'' FROM enrollments e "
                  "JOIN p ON p.k<$2 WHERE e.academic_year_id=$1",
              Json::array({yearId, size.periods}));
    const std::int64_t firstActivity = firstId(c, "activities", yearId);
    // Every enrolment joins one activity. The 3 must match the number of activities that
    // fillYearStructure inserts, or ids could point outside the year's own.
    c.execute(
        "INSERT INTO activity_enrollments (activity_id,enrollment_id) SELECT $2+(id%3),id FROM enrollments "
        "WHERE academic_year_id=$1",
        Json::array({yearId, firstActivity}));
    // The counter yields its row 0 even for a limit of 0, so without this test an enrolment meant
    // to have a single payment would also get a monthly one.
    if (size.paymentsPerEnrollment > 1) {
        // Months run from September across the new year. For 2015, n.i 0 gives 2015-09, and n.i 4
        // gives 12/12 = 1 year on and month 12%12+1 = 1, so 2016-01.
        c.execute(kCounter +
                      "INSERT INTO payments (academic_year_id,enrollment_id,class_id,fee_type_id,batch_id,receipt_number,"
                      "payment_date,period_month,amount,method) "
                      "SELECT $2,e.id,e.class_id,(SELECT id FROM payment_fee_types f WHERE f.academic_year_id=$2 AND "
                      "f.class_id=e.class_id AND f.name='Écolage'),'B-'||e.id||'-'||n.i,'REC-'||e.id||'-'||n.i,"
                      "printf('%04d-%02d-05',$3+(8+n.i)/12,(8+n.i)%12+1),printf('%04d-%02d',$3+(8+n.i)/12,(8+n.i)%12+1),"
                      "30000,'Espèces' FROM enrollments e JOIN n WHERE e.academic_year_id=$2",
                  Json::array({size.paymentsPerEnrollment - 1, yearId, startYear}));
    }
    if (size.paymentsPerEnrollment > 0) {
        // The last payment of each enrolment is for its activity, so the activity enrolments must
        // exist by now. The A prefix keeps its batch and receipt numbers apart from the monthly
        // ones.
        c.execute(
            "INSERT INTO payments (academic_year_id,enrollment_id,class_id,activity_id,batch_id,receipt_number,"
            "payment_date,amount,method,mobile_operator) "
            "SELECT $1,e.id,e.class_id,ae.activity_id,'A-'||e.id,'REC-A-'||e.id,$2,5000,'Mobile Money','MVola' "
            "FROM enrollments e JOIN activity_enrollments ae ON ae.enrollment_id=e.id WHERE e.academic_year_id=$1",
            Json::array({yearId, std::to_string(startYear) + "-10-01"}));
    }
    // Days are consecutive calendar days from 2 September, weekends included, and SQLite's date
    // function carries them over month ends. The status turns with enrolment and day: enrolment 3
    // on day 2 gives 5%4 = 1, 'absent'.
    c.execute(kCounter +
                  "INSERT INTO student_attendance (academic_year_id,enrollment_id,attendance_date,status,recorded_by) "
                  "SELECT $2,e.id,date($3,'+'||n.i||' days'),CASE (e.id+n.i)%4 WHEN 0 THEN 'present' WHEN 1 THEN "
                  "'absent' WHEN 2 THEN 'late' ELSE 'excused' END,(SELECT MIN(id) FROM users) "
                  "FROM enrollments e JOIN n WHERE e.academic_year_id=$2",
              Json::array({size.attendanceDaysPerYear, yearId, std::to_string(startYear) + "-09-02"}));
}

void fillYearOffice(Connection& c, const SampleSchoolSize& size, std::int64_t yearId, int startYear) {
    // The remainder by 28 keeps the day between 1 and 28, valid in any month if the row count
    // grows.
    c.execute(kCounter +
                  "INSERT INTO expenses (academic_year_id,expense_date,category,description,amount) "
                  "SELECT $2,printf('%04d-10-%02d',$3,i%28+1),'Fournitures','Achat '||i,10000+i FROM n",
              Json::array({12, yearId, startYear}));
    // Ten months for each teacher, September to June: n.i 9 gives 17/12 = 1 year on and month
    // 17%12+1 = 6. A base of 400000 gives 360000 net and 472000 employer cost.
    c.execute(kCounter +
                  "INSERT INTO payrolls (academic_year_id,teacher_id,pay_month,base_salary,gross_salary,net_salary,"
                  "employer_cost,paid_at) SELECT $2,t.id,printf('%04d-%02d',$3+(8+n.i)/12,(8+n.i)%12+1),t.base_salary,"
                  "t.base_salary,t.base_salary*0.9,t.base_salary*1.18,CURRENT_TIMESTAMP FROM teachers t JOIN n",
              Json::array({10, yearId, startYear}));
    c.execute(kCounter +
                  "INSERT INTO school_events (academic_year_id,title,category,event_date,created_by) "
                  "SELECT $2,'Événement '||i,'Fête',printf('%04d-12-%02d',$3,i+1),(SELECT MIN(id) FROM users) FROM n",
              Json::array({5, yearId, startYear}));
    // The join condition keeps only the year's first subject, which each class has once, so every
    // class gets one lesson on each of days 1 to 5.
    c.execute(kCounter +
                  "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type,class_id,"
                  "subject_id,teacher_id) SELECT $2,n.i+1,'08:00','10:00','course',ta.class_id,ta.subject_id,ta.teacher_id "
                  "FROM teacher_assignments ta JOIN n ON ta.subject_id=(SELECT MIN(id) FROM subjects WHERE "
                  "academic_year_id=$2) WHERE ta.academic_year_id=$2",
              Json::array({5, yearId}));
    c.execute(
        "INSERT INTO timetable_entries (academic_year_id,day_of_week,start_time,end_time,entry_type,activity_id,title) "
        "SELECT $1,3,'14:00','16:00','activity',id,name FROM activities WHERE academic_year_id=$1",
        Json::array({yearId}));
}

}  // namespace

SampleSchool fillSampleSchool(Connection& c, const SampleSchoolSize& size) {
    SampleSchool school;
    // A single transaction leaves no half-filled school behind and avoids a commit for each
    // statement. The connection must not be in a transaction already, since SQLite does not nest
    // BEGIN; standing outside the try, a failed BEGIN does not roll back the caller's work.
    c.exec("BEGIN");
    try {
        fillGlobalRows(c, size);
        const std::int64_t firstTeacher = c.select("SELECT MIN(id) AS id FROM teachers")[0]["id"].get<std::int64_t>();
        for (int y = 0; y < size.years; ++y) {
            const int startYear = 2015 + y;
            // Only the last year stays open and active, with no closing time. Two years give
            // 2015-2016, closed on 2016-07-01, and 2016-2017, open.
            const bool last = y + 1 == size.years;
            const auto year = c.execute(
                "INSERT INTO academic_years (label,start_date,end_date,status,is_active,closed_at) "
                "VALUES ($1,$2,$3,$4,$5,$6)",
                Json::array({std::to_string(startYear) + "-" + std::to_string(startYear + 1),
                             std::to_string(startYear) + "-09-01", std::to_string(startYear + 1) + "-06-30",
                             last ? "open" : "closed", last ? 1 : 0,
                             last ? Json(nullptr) : Json(std::to_string(startYear + 1) + "-07-01 10:00:00")}));
            school.yearIds.push_back(year.lastInsertId);
            fillYearStructure(c, size, year.lastInsertId, firstTeacher);
            fillYearPupils(c, size, year.lastInsertId, y, startYear);
            fillYearOffice(c, size, year.lastInsertId, startYear);
        }
        c.exec("COMMIT");
    } catch (...) {
        // A failing ROLLBACK must not replace the error that caused it. The throw below stands
        // after this inner block, so it passes on the first error.
        try {
            c.exec("ROLLBACK");
        } catch (...) {
            // SQLite already ended the transaction.
        }
        throw;
    }
    return school;
}

}  // namespace tavelune::testing

namespace tavelune::testing {

// The callable holds a reference, so the database or connection must outlive this object.
SchoolRows::SchoolRows(storage::Database& db)
    : execute_([&db](const std::string& sql, const Json& params) { return db.execute(sql, params); }) {}

SchoolRows::SchoolRows(Connection& c)
    : execute_([&c](const std::string& sql, const Json& params) { return c.execute(sql, params); }) {}

// Turns a JSON object into a bound INSERT: {"name": …, "room": …} becomes (name,room) VALUES
// ($1,$2). Names, places and values grow in the same loop, so they match whatever order the keys
// come in. Table and column names go into the text as they are, and at least one column is needed
// for valid SQL.
std::int64_t SchoolRows::insert(const std::string& table, const Json& columns) {
    std::string names;
    std::string places;
    Json values = Json::array();
    for (const auto& [name, value] : columns.items()) {
        // The comma tests differ because the value is added between them: for the first column the
        // array is empty here and has size 1 below, where the size is also the parameter number.
        names += (values.empty() ? "" : ",") + name;
        values.push_back(value);
        places += (values.size() == 1 ? "$" : ",$") + std::to_string(values.size());
    }
    return execute_("INSERT INTO " + table + " (" + names + ") VALUES (" + places + ")", values).lastInsertId;
}

std::int64_t SchoolRows::year(const std::string& label, const std::string& start, const std::string& end, YearState state) {
    const std::int64_t id = insert("academic_years", {{"label", label},
                                                      {"start_date", start},
                                                      {"end_date", end},
                                                      {"is_active", state == YearState::Active ? 1 : 0}});
    // Closing is a second statement, so a year made closed and one closed later end up with the
    // same columns set.
    if (state == YearState::Closed) closeYear(id);
    return id;
}

void SchoolRows::closeYear(std::int64_t yearId) {
    execute_("UPDATE academic_years SET status='closed',is_active=0,closed_at=CURRENT_TIMESTAMP WHERE id=$1",
             Json::array({yearId}));
}

std::int64_t SchoolRows::classIn(std::int64_t yearId, const std::string& name, const std::string& room) {
    return insert("classes", {{"academic_year_id", yearId}, {"name", name}, {"room", room}});
}

std::int64_t SchoolRows::pupil(const std::string& number, const std::string& last, const std::string& first,
                               const Json& more) {
    Json columns = {{"registration_number", number}, {"last_name", last}, {"first_name", first}};
    // Entries in more are added to the basic columns and replace those with the same key.
    columns.update(more);
    return insert("students", columns);
}

std::int64_t SchoolRows::enrol(std::int64_t yearId, std::int64_t classId, std::int64_t studentId, const std::string& date) {
    return insert("enrollments",
                  {{"academic_year_id", yearId}, {"student_id", studentId}, {"class_id", classId}, {"enrollment_date", date}});
}

std::int64_t SchoolRows::enrolNewPupil(std::int64_t yearId, std::int64_t classId, const std::string& number,
                                       const std::string& last, const std::string& first, const std::string& date) {
    // The pupil is inserted first because the enrolment needs its id. The id returned is the
    // enrolment's, not the pupil's.
    return enrol(yearId, classId, pupil(number, last, first), date);
}

std::int64_t SchoolRows::teacher(const std::string& number, const std::string& last, const std::string& first,
                                 const Json& more) {
    Json columns = {{"employee_number", number}, {"last_name", last}, {"first_name", first}};
    columns.update(more);
    return insert("teachers", columns);
}

std::int64_t SchoolRows::subject(std::int64_t yearId, const std::string& name, double coefficient,
                                 const std::vector<std::int64_t>& classIds) {
    const std::int64_t id =
        insert("subjects", {{"academic_year_id", yearId}, {"name", name}, {"default_coefficient", coefficient}});
    // Each listed class gets a link row for the subject; an empty list leaves it in the year
    // without a class.
    for (const std::int64_t classId : classIds)
        insert("subject_classes", {{"academic_year_id", yearId}, {"subject_id", id}, {"class_id", classId}});
    return id;
}

}  // namespace tavelune::testing
