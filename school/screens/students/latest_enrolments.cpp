#include "school/screens/students/latest_enrolments.hpp"

namespace tavelune::school {
namespace {

// Which of two enrolments is the later: the one whose year starts later, then the higher id. A
// year's rank counts the distinct start dates before its own, latest first.
struct Lateness {
    std::size_t yearRank;
    std::int64_t enrolment;
    bool laterThan(const Lateness& other) const {
        return yearRank != other.yearRank ? yearRank < other.yearRank : enrolment > other.enrolment;
    }
};

}  // namespace

std::unordered_map<std::int64_t, LatestEnrolment> latestEnrolments(storage::Connection& connection) {
    // The years, latest start first, as the database orders their dates; equal dates share a rank.
    struct Year {
        std::size_t rank;
        Json label;
    };
    std::unordered_map<std::int64_t, Year> years;
    std::size_t rank = 0;
    std::optional<Json> previousStart;
    connection.eachRow("SELECT id, label, start_date FROM academic_years ORDER BY start_date DESC", Json::array(),
                       [&](const storage::RowView& row) {
                           Json start = row.value(2);
                           if (previousStart && *previousStart != start) ++rank;
                           previousStart = std::move(start);
                           if (row.type(0) == storage::RowView::Type::Integer) years[row.integer(0)] = {rank, row.value(1)};
                       });
    std::unordered_map<std::int64_t, Json> classNames;
    connection.eachRow("SELECT id, name FROM classes", Json::array(), [&](const storage::RowView& row) {
        if (row.type(0) == storage::RowView::Type::Integer) classNames[row.integer(0)] = row.value(1);
    });

    // One pass over the enrolments in the table's own order (no sort of every enrolment): each
    // pupil keeps the year of its latest enrolment, and the class of the latest whose class exists.
    struct Pupil {
        Lateness year;
        const Json* yearLabel;
        std::optional<Lateness> klass;
        const Json* className = nullptr;
    };
    std::unordered_map<std::int64_t, Pupil> pupils;
    enum Column { Id, Student, YearId, ClassId };
    connection.eachRow("SELECT id, student_id, academic_year_id, class_id FROM enrollments", Json::array(),
                       [&](const storage::RowView& row) {
                           // Only a whole number can be a pupil's, a year's or a class's id.
                           if (row.type(Student) != storage::RowView::Type::Integer ||
                               row.type(YearId) != storage::RowView::Type::Integer)
                               return;
                           const auto year = years.find(row.integer(YearId));
                           if (year == years.end()) return;
                           const Lateness lateness{year->second.rank, row.integer(Id)};
                           const auto [pupil, isNew] =
                               pupils.try_emplace(row.integer(Student), Pupil{lateness, &year->second.label, std::nullopt, nullptr});
                           if (!isNew && lateness.laterThan(pupil->second.year)) {
                               pupil->second.year = lateness;
                               pupil->second.yearLabel = &year->second.label;
                           }
                           if (row.type(ClassId) != storage::RowView::Type::Integer) return;
                           const auto className = classNames.find(row.integer(ClassId));
                           if (className == classNames.end()) return;
                           if (!pupil->second.klass || lateness.laterThan(*pupil->second.klass)) {
                               pupil->second.klass = lateness;
                               pupil->second.className = &className->second;
                           }
                       });
    std::unordered_map<std::int64_t, LatestEnrolment> latest;
    latest.reserve(pupils.size());
    for (const auto& [student, pupil] : pupils) {
        LatestEnrolment& entry = latest[student];
        entry.yearLabel = *pupil.yearLabel;
        if (pupil.className) entry.className = *pupil.className;
    }
    return latest;
}

}  // namespace tavelune::school
