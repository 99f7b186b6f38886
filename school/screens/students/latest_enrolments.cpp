#include "school/screens/students/latest_enrolments.hpp"

#include <optional>

#include "shell/json_text.hpp"

namespace tavelune::school {
namespace {

using Type = storage::RowView::Type;

// Which of two enrolments is the later: the one whose year starts later, then the higher id. A
// year's rank counts the distinct start dates before its own, latest first.
struct Lateness {
    std::size_t yearRank;
    std::int64_t enrolment;
    bool laterThan(const Lateness& other) const {
        return yearRank != other.yearRank ? yearRank < other.yearRank : enrolment > other.enrolment;
    }
};

std::string jsonOf(const storage::RowView& row, int column) {
    shell::JsonText text;
    text.column(row, column);
    return text.take();
}

}  // namespace

LatestEnrolments latestEnrolments(storage::Connection& connection, std::int64_t viewedYear) {
    LatestEnrolments latest;
    // The years, latest start first, as the database orders their dates; equal dates share a rank.
    struct Year {
        std::size_t rank;
        std::int32_t label;
    };
    std::unordered_map<std::int64_t, Year> years;
    std::size_t rank = 0;
    std::optional<storage::Json> previousStart;
    connection.eachRow("SELECT id, label, start_date FROM academic_years ORDER BY start_date DESC", storage::Json::array(),
                       [&](const storage::RowView& row) {
                           storage::Json start = row.value(2);
                           if (previousStart && *previousStart != start) ++rank;
                           previousStart = std::move(start);
                           if (row.type(0) != Type::Integer) return;
                           latest.yearLabels.push_back(jsonOf(row, 1));
                           years[row.integer(0)] = {rank, static_cast<std::int32_t>(latest.yearLabels.size() - 1)};
                       });
    std::unordered_map<std::int64_t, std::int32_t> classes;
    connection.eachRow("SELECT id, name FROM classes", storage::Json::array(), [&](const storage::RowView& row) {
        if (row.type(0) != Type::Integer) return;
        latest.classNames.push_back(jsonOf(row, 1));
        classes[row.integer(0)] = static_cast<std::int32_t>(latest.classNames.size() - 1);
    });

    // One pass over the enrolments in the table's own order: each pupil keeps the year of its
    // latest enrolment, and the class of the latest whose class exists.
    struct Found {
        LatestEnrolments::Pupil shown;
        std::optional<Lateness> year;
        std::optional<Lateness> klass;
    };
    std::unordered_map<std::int64_t, Found> found;
    enum Column { Id, Student, YearId, ClassId };
    connection.eachRow("SELECT id, student_id, academic_year_id, class_id FROM enrollments", storage::Json::array(),
                       [&](const storage::RowView& row) {
                           // Only a whole number can be a pupil's, a year's or a class's id.
                           if (row.type(Student) != Type::Integer || row.type(YearId) != Type::Integer) return;
                           const std::int64_t student = row.integer(Student);
                           // Any enrolment in the viewed year counts, even of a year no longer listed.
                           const auto year = years.find(row.integer(YearId));
                           const bool inViewedYear = row.integer(YearId) == viewedYear;
                           if (year == years.end() && !inViewedYear) return;
                           Found& pupil = found[student];
                           LatestEnrolments::Pupil& shown = pupil.shown;
                           if (inViewedYear) shown.enrolledInViewedYear = true;
                           if (year == years.end()) return;
                           const Lateness lateness{year->second.rank, row.integer(Id)};
                           if (!pupil.year || lateness.laterThan(*pupil.year)) {
                               pupil.year = lateness;
                               shown.year = year->second.label;
                           }
                           if (row.type(ClassId) != Type::Integer) return;
                           const auto klass = classes.find(row.integer(ClassId));
                           if (klass == classes.end()) return;
                           if (!pupil.klass || lateness.laterThan(*pupil.klass)) {
                               pupil.klass = lateness;
                               shown.klass = klass->second;
                           }
                       });
    latest.pupils.reserve(found.size());
    for (const auto& [student, pupil] : found) latest.pupils.emplace(student, pupil.shown);
    return latest;
}

}  // namespace tavelune::school
