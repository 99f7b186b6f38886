// What it costs that a save is on the disk before its answer: a receipt save (payments.record, two
// lines) and a grade-grid save (grades.save, a whole class) on a copy of the large school, from the
// command to its answer, beside the 20 ms goal. Each commit syncs the write-ahead log
// (synchronous = FULL), the cost measured here.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_school.hpp"
#include "bench/large_school.hpp"

namespace {

using namespace tavelune;
using shell::Json;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 20;
constexpr int kRuns = 40;

class School : public bench::BenchSchool {
public:
    explicit School(const std::filesystem::path& file) : BenchSchool(file) {
        // Two one-time fees, which may be paid again at every run.
        for (const char* name : {"Frais de dossier (mesure)", "Assurance (mesure)"}) {
            fees_.push_back(db_->execute("INSERT INTO payment_fee_types (academic_year_id,class_id,name,amount,frequency) "
                                         "VALUES ($1,$2,$3,5000,'unique')",
                                         Json::array({year_, class_, name}))
                                .lastInsertId);
        }
        for (const Json& row : db_->select("SELECT id FROM enrollments WHERE academic_year_id=$1 AND class_id=$2 ORDER BY id",
                                           Json::array({year_, class_}))) {
            classEnrolments_.push_back(row["id"]);
        }
    }

    Json receipt() const {
        Json lines = Json::array();
        for (auto fee : fees_) lines.push_back({{"key", "fee-" + std::to_string(fee)}, {"periodMonth", ""}, {"amount", "5000"}});
        return {{"yearId", year_},      {"classId", class_},      {"enrollmentId", enrolment_}, {"paymentDate", "2025-10-03"},
                {"method", "Espèces"}, {"mobileOperator", ""}, {"reference", ""},           {"notes", ""},
                {"lines", lines}};
    }

    Json gradeGrid(int run) const {
        Json rows = Json::array();
        for (const Json& enrolment : classEnrolments_) {
            rows.push_back({{"enrollmentId", enrolment},
                            {"entry", {{"score", 8 + (run + rows.size()) % 12}, {"coefficient", 2}, {"appreciation", "Bien"}}}});
        }
        return {{"yearId", year_}, {"classId", class_}, {"subjectId", subject_}, {"period", "1er trimestre"}, {"rows", rows}};
    }
    std::size_t gridRows() const { return classEnrolments_.size(); }

    // Median and 90th percentile, in milliseconds, of the command dispatched as the program does.
    std::pair<double, double> measure(const std::string& name, const std::function<Json(int)>& args) {
        std::vector<double> times;
        for (int i = 0; i < kRuns; ++i) {
            const Json request = args(i);
            const auto start = Clock::now();
            const shell::Outcome outcome = dispatchAndWait(name, request);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!outcome.ok) {
                std::printf("%s failed: %s\n", name.c_str(), outcome.error.c_str());
                return {0, 0};
            }
        }
        std::sort(times.begin(), times.end());
        return {times[times.size() / 2], times[times.size() * 9 / 10]};
    }

    std::string synchronous() { return db_->selectOne("PRAGMA synchronous")["synchronous"].dump(); }

private:
    std::vector<std::int64_t> fees_;
    std::vector<Json> classEnrolments_;
};

}  // namespace

int main() {
    testing::TempDir folder;
    const auto copy = folder / "tavelune.db";
    std::filesystem::copy_file(bench::largeSchoolFile(false), copy);
    School school(copy);
    std::printf("large school copy, synchronous = %s (2 = FULL)\n", school.synchronous().c_str());
    std::printf("%-44s %10s %10s  %s\n", "save", "median ms", "p90 ms", "goal 20 ms");
    const auto show = [](const std::string& what, std::pair<double, double> t) {
        std::printf("%-44s %10.2f %10.2f  %s\n", what.c_str(), t.first, t.second, t.first <= kGoalMs ? "ok" : "SLOW");
    };
    show("receipt (payments.record, 2 lines)", school.measure("payments.record", [&](int) { return school.receipt(); }));
    show("grade grid (grades.save, " + std::to_string(school.gridRows()) + " rows)",
         school.measure("grades.save", [&](int run) { return school.gradeGrid(run); }));
    return 0;
}
