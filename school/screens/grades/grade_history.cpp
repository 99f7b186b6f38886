#include "school/screens/grades/grade_history.hpp"

#include <cmath>
#include <cstdint>
#include <map>

#include "school/blank_text.hpp"
#include "shell/text/lower_case.hpp"

namespace tavelune::school {
namespace {

using storage::Json;

// The grades are reached through the enrolments (the year is checked on each grade, not used to
// look them up), so that a search reads only its pupils' grades.
constexpr const char* kHistorySql =
    "SELECT e.id AS enrollment_id, s.registration_number, s.last_name, s.first_name, c.name AS class_name, "
    "g.period, sub.name AS subject_name, g.score, g.coefficient, g.appreciation FROM enrollments e "
    "JOIN students s ON s.id=e.student_id JOIN classes c ON c.id=e.class_id "
    "JOIN grades g ON g.enrollment_id=e.id AND +g.academic_year_id=e.academic_year_id "
    "JOIN subjects sub ON sub.id=g.subject_id WHERE e.academic_year_id=$1 ";
constexpr const char* kHistoryOrder = "ORDER BY s.last_name, s.first_name, g.period, subject_name, e.id, g.id";

// Whole numbers travel as integers: the page writes 12 and 12.0 alike.
Json compactNumber(const Json& value) {
    if (!value.is_number_float()) return value;
    const double number = value.get<double>();
    if (std::trunc(number) != number || std::abs(number) > 9.0e15) return value;
    return static_cast<std::int64_t>(number);
}

// The texts of one column, each given once, in the order first met.
class TextList {
public:
    std::size_t indexOf(const Json& text) {
        const auto [place, added] = indexes_.try_emplace(text, texts_.size());
        if (added) texts_.push_back(text);
        return place->second;
    }
    Json take() { return std::move(texts_); }

private:
    std::map<Json, std::size_t> indexes_;
    Json texts_ = Json::array();
};

class HistoryAnswer {
public:
    // Rows come in the order shown, one per grade.
    void add(const Json& row) {
        if (pupils_.empty() || pupils_.back()["enrollment_id"] != row["enrollment_id"]) {
            pupils_.push_back({{"enrollment_id", row["enrollment_id"]},
                               {"registration_number", row["registration_number"]},
                               {"last_name", row["last_name"]},
                               {"first_name", row["first_name"]},
                               {"class_name", row["class_name"]},
                               {"grades", Json::array()}});
        }
        Json grade = Json::array({periods_.indexOf(row["period"]), subjects_.indexOf(row["subject_name"]),
                                  compactNumber(row["score"]), compactNumber(row["coefficient"])});
        const Json& appreciation = row["appreciation"];
        if (appreciation.is_string() && !appreciation.get_ref<const std::string&>().empty()) grade.push_back(appreciation);
        pupils_.back()["grades"].push_back(std::move(grade));
    }
    Json take() {
        return {{"periods", periods_.take()}, {"subjects", subjects_.take()}, {"pupils", std::move(pupils_)}};
    }

private:
    TextList periods_;
    TextList subjects_;
    Json pupils_ = Json::array();
};

Json answerOf(const Json& rows) {
    HistoryAnswer answer;
    for (const Json& row : rows) answer.add(row);
    return answer.take();
}

// The enrolments of the year whose pupil the search names, by the rule above (the matricule and
// the last name are never missing; a missing first name counts as an empty text).
Json pupilsNamedBy(storage::Database& db, const Json& yearId, const std::string& wanted) {
    Json named = Json::array();
    for (const Json& pupil : db.select(
             "SELECT e.id, s.registration_number || ' ' || s.last_name || ' ' || COALESCE(s.first_name, '') AS shown "
             "FROM enrollments e JOIN students s ON s.id=e.student_id WHERE e.academic_year_id=$1",
             Json::array({yearId}))) {
        if (shell::lowerCase(pupil["shown"].get<std::string>()).find(wanted) != std::string::npos) {
            named.push_back(pupil["id"]);
        }
    }
    return named;
}

}  // namespace

Json gradeHistory(storage::Database& db, const Json& yearId, const std::optional<std::string>& search) {
    if (!search) return answerOf(db.select(std::string(kHistorySql) + kHistoryOrder, Json::array({yearId})));
    const std::string wanted = shell::lowerCase(trimBlanks(*search));
    if (wanted.empty()) return answerOf(Json::array());
    const Json named = pupilsNamedBy(db, yearId, wanted);
    if (named.empty()) return answerOf(Json::array());
    return answerOf(db.select(std::string(kHistorySql) + "AND e.id IN (SELECT value FROM json_each($2)) " + kHistoryOrder,
                              Json::array({yearId, named.dump()})));
}

}  // namespace tavelune::school
