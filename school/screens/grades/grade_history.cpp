#include "school/screens/grades/grade_history.hpp"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "school/shared/blank_text.hpp"
#include "school/shared/pupils_without_photo.hpp"
#include "shell/json_text.hpp"
#include "shell/text/lower_case.hpp"

namespace tavelune::school {
namespace {

using storage::Json;
using storage::RowView;

// The grades are reached through the enrolments (the year is checked on each grade, not used to
// look them up), so that a search reads only its pupils' grades. The CROSS JOIN (an inner join
// whose left side SQLite keeps as the outer loop) looks each pupil and class up once per
// enrolment instead of once per grade. Each pupil's grades come together (the enrolment before
// the period), so that pupils of the same name are never interleaved.
const std::string kHistorySql =
    "SELECT e.id AS enrollment_id, s.registration_number, s.last_name, s.first_name, c.name AS class_name, "
    "g.period, sub.name AS subject_name, g.score, g.coefficient, g.appreciation FROM enrollments e "
    "JOIN " + std::string(kPupilsWithoutPhoto) + " ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
    "CROSS JOIN grades g ON g.enrollment_id=e.id AND +g.academic_year_id=e.academic_year_id "
    "JOIN subjects sub ON sub.id=g.subject_id WHERE e.academic_year_id=$1 AND e.id IN (SELECT value FROM json_each($2)) "
    "ORDER BY s.last_name, s.first_name, e.id, g.period, subject_name, g.id";
enum Column { EnrollmentId, RegistrationNumber, LastName, FirstName, ClassName, Period, Subject, Score, Coefficient, Appreciation };

// Whole numbers travel as integers: the page writes 12 and 12.0 alike.
void writeCompactNumber(shell::JsonText& out, const RowView& row, int column) {
    if (row.type(column) != RowView::Type::Real) {
        out.column(row, column);
        return;
    }
    const double number = row.real(column);
    if (std::trunc(number) != number || std::abs(number) > 9.0e15) {
        out.real(number);
    } else {
        out.integer(static_cast<std::int64_t>(number));
    }
}

// The texts of one column, each given once, in the order first met.
class TextList {
public:
    std::size_t indexOf(std::string_view text) {
        if (const auto found = indexes_.find(text); found != indexes_.end()) return found->second;
        texts_.string(text);
        return indexes_.emplace(std::string(text), indexes_.size()).first->second;
    }
    std::string take() { return texts_.endArray().take(); }

private:
    std::unordered_map<std::string, std::size_t, shell::TextHash, std::equal_to<>> indexes_;
    shell::JsonText texts_ = [] {
        shell::JsonText list;
        list.beginArray();
        return list;
    }();
};

// The rows are read one by one, in the order shown, one per grade, and written as they come: a
// pupil's grades as objects would cost more than the query.
class HistoryAnswer {
public:
    HistoryAnswer() { pupils_.beginObject().key("pupils").beginArray(); }

    std::size_t lines() const { return lines_; }

    // Whether `row` is one more line of the last pupil added.
    bool continues(const RowView& row) const {
        return pupilOpen_ && row.type(EnrollmentId) == RowView::Type::Integer && row.integer(EnrollmentId) == enrollmentId_;
    }

    void add(const RowView& row) {
        ++lines_;
        if (!continues(row)) {
            if (pupilOpen_) pupils_.endArray().endObject();
            pupils_.beginObject();
            pupils_.key("enrollment_id").column(row, EnrollmentId);
            pupils_.key("registration_number").column(row, RegistrationNumber);
            pupils_.key("last_name").column(row, LastName);
            pupils_.key("first_name").column(row, FirstName);
            pupils_.key("class_name").column(row, ClassName);
            pupils_.key("grades").beginArray();
            pupilOpen_ = true;
            enrollmentId_ = row.integer(EnrollmentId);
        }
        pupils_.beginArray();
        pupils_.integer(static_cast<std::int64_t>(periods_.indexOf(row.text(Period))));
        pupils_.integer(static_cast<std::int64_t>(subjects_.indexOf(row.text(Subject))));
        writeCompactNumber(pupils_, row, Score);
        writeCompactNumber(pupils_, row, Coefficient);
        if (row.type(Appreciation) == RowView::Type::Text && !row.text(Appreciation).empty()) {
            pupils_.string(row.text(Appreciation));
        }
        pupils_.endArray();
    }

    std::string take(std::optional<std::size_t> next) {
        if (pupilOpen_) pupils_.endArray().endObject();
        pupils_.endArray();
        pupils_.key("periods").written(periods_.take());
        pupils_.key("subjects").written(subjects_.take());
        if (next) pupils_.key("next").integer(static_cast<std::int64_t>(*next));
        return pupils_.endObject().take();
    }

private:
    shell::JsonText pupils_;
    bool pupilOpen_ = false;
    std::int64_t enrollmentId_ = 0;
    std::size_t lines_ = 0;
    TextList periods_;
    TextList subjects_;
};

// A pupil the search names, with what the history orders its pupils by.
struct NamedPupil {
    std::int64_t enrollmentId;
    std::string lastName;
    std::optional<std::string> firstName;
};

// The history's order of pupils (last name, then first name, then enrolment), as SQLite orders the
// texts: byte by byte, a missing first name before any text.
bool comesBefore(const NamedPupil& a, const NamedPupil& b) {
    if (const int byLast = a.lastName.compare(b.lastName); byLast != 0) return byLast < 0;
    if (a.firstName != b.firstName) return a.firstName < b.firstName;
    return a.enrollmentId < b.enrollmentId;
}

// The enrolments of the year whose pupil the search names, by the rule above (the matricule and
// the last name are never missing; a missing first name counts as an empty text), in the
// history's order of pupils; every enrolment of the year without a search. Only the pupils named
// are ordered, here rather than by the query, which would order every pupil of the year first.
std::vector<std::int64_t> pupilsNamedBy(storage::Connection& db, const Json& yearId, const std::optional<std::string>& wanted) {
    std::vector<NamedPupil> named;
    db.eachRow("SELECT e.id, s.registration_number || ' ' || s.last_name || ' ' || COALESCE(s.first_name, '') AS shown, "
               "s.last_name, s.first_name FROM enrollments e JOIN " + std::string(kPupilsWithoutPhoto) + " ON s.id=e.student_id "
               "WHERE e.academic_year_id=$1",
               Json::array({yearId}), [&](const RowView& pupil) {
                   if (wanted && shell::lowerCase(pupil.text(1)).find(*wanted) == std::string::npos) return;
                   named.push_back({pupil.integer(0), std::string(pupil.text(2)),
                                    pupil.type(3) == RowView::Type::Null ? std::nullopt : std::optional<std::string>(pupil.text(3))});
               });
    std::sort(named.begin(), named.end(), comesBefore);
    std::vector<std::int64_t> ids;
    ids.reserve(named.size());
    for (const NamedPupil& pupil : named) ids.push_back(pupil.enrollmentId);
    return ids;
}

std::string idList(std::span<const std::int64_t> ids) {
    shell::JsonText list;
    list.beginArray();
    for (const std::int64_t id : ids) list.integer(id);
    return list.endArray().take();
}

// The pupils are read by batches, the first ones small, each batch ordered on its own: a batch
// ends at a pupil's last grade, so that the answer holds whole pupils.
constexpr std::size_t kFirstBatch = 8;
constexpr std::size_t kLargestBatch = 512;

const std::string kNoPupils = R"({"pupils":[],"periods":[],"subjects":[]})";

}  // namespace

std::string gradeHistory(storage::Database& db, const Json& yearId, const std::optional<std::string>& search,
                         std::size_t fromPupil) {
    std::optional<std::string> wanted;
    if (search) {
        wanted = shell::lowerCase(trimBlanks(*search));
        if (wanted->empty()) return kNoPupils;
    }
    HistoryAnswer answer;
    std::optional<std::size_t> next;
    db.readTogether([&](storage::Connection& c) {
        const std::vector<std::int64_t> named = pupilsNamedBy(c, yearId, wanted);
        std::size_t at = std::min(fromPupil, named.size());
        for (std::size_t batch = kFirstBatch; at < named.size() && answer.lines() < kHistoryLinesPerAnswer;
             batch = std::min(batch * 2, kLargestBatch)) {
            const std::size_t end = std::min(at + batch, named.size());
            // The first pupil of the batch that comes once the answer is full, if any.
            std::optional<std::int64_t> left;
            c.eachRow(kHistorySql, Json::array({yearId, idList(std::span(named).subspan(at, end - at))}),
                      [&](const RowView& row) {
                          if (left) return;
                          if (answer.lines() >= kHistoryLinesPerAnswer && !answer.continues(row)) {
                              left = row.integer(EnrollmentId);
                              return;
                          }
                          answer.add(row);
                      });
            at = left ? static_cast<std::size_t>(std::find(named.begin() + static_cast<std::ptrdiff_t>(at), named.end(), *left) -
                                                 named.begin())
                      : end;
        }
        if (at < named.size()) next = at;
    });
    return answer.take(next);
}

}  // namespace tavelune::school
