// Every list the screens load, on the large school of bench/large_school.hpp, without and with a
// photo per pupil: the time from the command to its answer as the text the page receives, beside
// the 50 ms goal, with the answer's size; then the memory the process holds, beside 250 MiB.
// Without photos at each size of `benchScales` (1, 2 and 4 times the school), then each figure
// beside its value at the other sizes and its growth from the smallest to the largest, which
// must stay within the school's own growth (4.5 for a school four times as large).
//
// Lists: every reading command whose only required argument is the year (documents, dialogs and
// the network left out), plus the lists that need a choice (a class, a pupil, a search).
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_school.hpp"
#include "bench/large_school.hpp"
#include "shell/json_text.hpp"
#include "shell/memory_policy.hpp"

namespace {

using namespace tavelune;
using shell::Json;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 50;
constexpr double kMemoryGoalMiB = 250;
// TAVELUNE_BENCH_RUNS: more runs of each list than 5, for a profiler.
const int kRuns = std::max(5, std::getenv("TAVELUNE_BENCH_RUNS") ? std::atoi(std::getenv("TAVELUNE_BENCH_RUNS")) : 5);

// Commands that print, open a dialog, reach the network, maintain the database or act on the
// session are not lists; the grade history is measured as the screen asks for it, with a search.
const std::regex kNotAList("Pdf|pdf|[Dd]ocument|[Pp]rint|[Ee]xport|check|[Dd]ialog|import|backup|restore|reset|"
                           "session|startup|today|signOut|current|^grades\\.history$|^accounting\\.report$");

// TAVELUNE_BENCH_ONLY, such as "receipts|choices": only the lists whose command name it matches.
const std::string kOnly = std::getenv("TAVELUNE_BENCH_ONLY") ? std::getenv("TAVELUNE_BENCH_ONLY") : "";

// TAVELUNE_BENCH_ANSWERS, a folder: each answer is written there too, to compare two builds.
const std::string kAnswersFolder = std::getenv("TAVELUNE_BENCH_ANSWERS") ? std::getenv("TAVELUNE_BENCH_ANSWERS") : "";
std::string answersScale;  // the size measured, in the answers' file names

void keepAnswer(const std::string& list, const std::string& text) {
    std::string file = list;
    for (char& c : file) c = std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
    std::ofstream(std::filesystem::path(kAnswersFolder) / (answersScale + "-" + file + ".json"), std::ios::binary) << text;
}

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

struct Measured {
    std::string name;
    double medianMs = 0;
    std::size_t bytes = 0;
    std::string error = {};
};

class School : public bench::BenchSchool {
public:
    explicit School(const std::filesystem::path& file) : BenchSchool(file) {
        // The year's middle pupil ("Élève 2514" at the first size): its whole name names one pupil,
        // and without its last two digits about a hundred, at every size (the generated school
        // enrols another run of pupils each year, so a fixed text would name none at another size).
        const Json middle = db_->selectOne(
            "SELECT lower(s.last_name) AS name FROM enrollments e JOIN students s ON s.id=e.student_id "
            "WHERE e.academic_year_id=$1 ORDER BY s.id LIMIT 1 OFFSET (SELECT COUNT(*)/2 FROM enrollments WHERE academic_year_id=$1)",
            Json::array({year_}));
        onePupil_ = middle["name"].get<std::string>();
        // As the page types it (SQLite's lower() leaves "É" as it is).
        if (onePupil_.starts_with("É")) onePupil_.replace(0, std::string("É").size(), "é");
        hundredPupils_ = onePupil_.substr(0, onePupil_.size() - 2);
    }

    // The calls the screens make, each with the arguments a screen would send.
    std::vector<std::pair<std::string, Json>> calls() const {
        std::vector<std::pair<std::string, Json>> found;
        for (const std::string& name : table_.names()) {
            const shell::Command* command = table_.find(name);
            if (command->runs != shell::Runs::Read || std::regex_search(name, kNotAList)) continue;
            Json args = Json::object();
            bool fits = true;
            for (const shell::ArgSpec& spec : command->args) {
                if (spec.key == "yearId") args["yearId"] = year_;
                else if (!spec.optional) fits = false;
            }
            if (fits) found.emplace_back(name, args);
        }
        Json photoIds = Json::array();
        for (const Json& row : db_->select("SELECT student_id FROM enrollments WHERE academic_year_id=$1 ORDER BY id LIMIT 40",
                                           Json::array({year_}))) {
            photoIds.push_back(row["student_id"]);
        }
        found.emplace_back("students.photos", Json{{"ids", photoIds}});
        // One pupil's name, the search the screens benchmark types (a hundred pupils), and the
        // first key of a search (nearly every pupil).
        found.emplace_back("grades.history", Json{{"yearId", year_}, {"search", onePupil_}});
        found.emplace_back("grades.history", Json{{"yearId", year_}, {"search", "é"}});
        found.emplace_back("grades.history", Json{{"yearId", year_}, {"search", hundredPupils_}});
        found.emplace_back("grades.entryRows",
                           Json{{"yearId", year_}, {"classId", class_}, {"subjectId", subject_}, {"period", "1er trimestre"}});
        found.emplace_back("grades.subjects", Json{{"yearId", year_}, {"classId", class_}});
        found.emplace_back("payments.choices", Json{{"yearId", year_}, {"classId", class_}, {"enrollmentId", enrolment_}});
        found.emplace_back("payments.paidMonths", Json{{"yearId", year_}, {"enrollmentId", enrolment_}});
        // The newest receipts, as the payments screen asks them before the whole year.
        found.emplace_back("payments.receipts", Json{{"yearId", year_}, {"newest", 40}});
        return found;
    }

    // What a search names, the same at every size.
    std::string searchNamed(const Json& search) const {
        if (search == onePupil_) return "(one pupil)";
        if (search == hundredPupils_) return "(a hundred pupils)";
        return search.dump();
    }

    Measured measure(const std::string& name, const Json& args) {
        Measured m{name + " " + args.dump().substr(0, 40)};
        const shell::Command* command = table_.find(name);
        if (!command) return {m.name, 0, 0, "absent"};
        if (const std::string refusal = shell::checkArguments(*command, args); !refusal.empty()) return {m.name, 0, 0, refusal};
        std::vector<double> times;
        for (int i = 0; i < kRuns; ++i) {
            const auto start = Clock::now();
            const shell::Outcome outcome = dispatchAndWait(name, args);
            if (!outcome.ok) return {m.name, 0, 0, outcome.error};
            const std::string text = outcome.text.empty() ? shell::writeAnswer(outcome.value) : outcome.text;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            m.bytes = text.size();
            if (i == 0 && !kAnswersFolder.empty()) keepAnswer(m.name, text);
        }
        std::sort(times.begin(), times.end());
        m.medianMs = times[times.size() / 2];
        return m;
    }

private:
    std::string onePupil_, hundredPupils_;
};

// A figure at each size measured: the median time and the answer's size of a list, or memory.
struct Figures {
    std::vector<std::string> order;
    std::map<std::string, std::map<int, Measured>> byName;
    std::map<int, double> memoryMiB;
};

int measureSchool(bool withPhotos, int scale, Figures& figures) {
    const auto file = bench::largeSchoolFile(withPhotos, scale);
    std::printf("\n== large school x%d %s photos (%s)\n", scale, withPhotos ? "with" : "without", file.filename().c_str());
    School school(file);
    answersScale = "x" + std::to_string(scale) + (withPhotos ? "-photos" : "");
    int slow = 0;
    std::printf("%-62s %10s %10s  %s\n", "list", "median ms", "answer KB", "goal 50 ms");
    for (const auto& [name, args] : school.calls()) {
        if (!kOnly.empty() && !std::regex_search(name, std::regex(kOnly))) continue;
        const Measured m = school.measure(name, args);
        // (The photos asked for are other pupils' at another size.)
        const std::string key = name == "students.photos" ? "students.photos (40 pupils)"
                                : args.contains("search") ? name + " " + school.searchNamed(args["search"])
                                                          : m.name;
        if (!figures.byName.contains(key)) figures.order.push_back(key);
        figures.byName[key][scale] = m;
        if (!m.error.empty()) {
            std::printf("%-62s %10s %10s  (%s)\n", m.name.c_str(), "-", "-", m.error.c_str());
            continue;
        }
        const bool ok = m.medianMs <= kGoalMs;
        slow += ok ? 0 : 1;
        std::printf("%-62s %10.1f %10.1f  %s\n", m.name.c_str(), m.medianMs, m.bytes / 1024.0, ok ? "ok" : "SLOW");
    }
    const double held = residentMiB();
    malloc_trim(0);
    figures.memoryMiB[scale] = held;
    std::printf("memory after the lists: %.0f MiB, after giving back freed memory: %.0f MiB (goal under %.0f MiB)\n", held,
                residentMiB(), kMemoryGoalMiB);
    return slow;
}

// Each figure at every size, and its growth from the smallest size to the largest beside the
// school's own growth (the goal: no more than 1.125 times it, 4.5 for four times the school).
int printGrowth(const Figures& figures, const std::vector<int>& scales) {
    if (scales.size() < 2) return 0;
    const int smallest = scales.front();
    const int largest = scales.back();
    const double allowed = 1.125 * largest / smallest;
    std::printf("\n== growth from x%d to x%d (goal: at most %.2f)\n%-62s", smallest, largest, allowed, "list (median ms)");
    for (const int scale : scales) std::printf(" %8s", ("x" + std::to_string(scale)).c_str());
    std::printf(" %8s %8s\n", "growth", "size gr.");
    int fast = 0;
    // A time below 2 ms is mostly the measure itself: its growth is shown, not judged.
    constexpr double kJudgedFromMs = 2;
    for (const std::string& name : figures.order) {
        const auto& at = figures.byName.at(name);
        if (!at.contains(smallest) || !at.contains(largest) || !at.at(smallest).error.empty() || !at.at(largest).error.empty()) continue;
        std::printf("%-62s", name.c_str());
        for (const int scale : scales) {
            if (at.contains(scale)) std::printf(" %8.1f", at.at(scale).medianMs);
            else std::printf(" %8s", "-");
        }
        const double growth = at.at(largest).medianMs / std::max(at.at(smallest).medianMs, 0.001);
        const double sizeGrowth = double(at.at(largest).bytes) / double(std::max<std::size_t>(at.at(smallest).bytes, 1));
        const bool judged = at.at(largest).medianMs >= kJudgedFromMs;
        const bool ok = !judged || (growth <= allowed && sizeGrowth <= allowed);
        fast += ok ? 0 : 1;
        std::printf(" %8.2f %8.2f  %s\n", growth, sizeGrowth, !judged ? "(too short to judge)" : ok ? "ok" : "GROWS FASTER");
    }
    std::printf("%-62s", "memory after the lists (MiB)");
    for (const int scale : scales) std::printf(" %8.0f", figures.memoryMiB.contains(scale) ? figures.memoryMiB.at(scale) : 0.0);
    const double memoryGrowth = figures.memoryMiB.at(largest) / std::max(figures.memoryMiB.at(smallest), 1.0);
    std::printf(" %8.2f %8s  %s\n", memoryGrowth, "", memoryGrowth <= allowed ? "ok" : "GROWS FASTER");
    return fast + (memoryGrowth <= allowed ? 0 : 1);
}

}  // namespace

int main() {
    shell::keepFreedMemoryForReuse();  // as the program does
    const std::vector<int> scales = bench::benchScales();
    Figures withoutPhotos;
    Figures withPhotos;
    int slow = 0;
    for (const int scale : scales) slow += measureSchool(false, scale, withoutPhotos);
    // Photos at the first size only: a photo of 10 KB per pupil makes the larger files very long to build.
    slow += measureSchool(true, scales.front(), withPhotos);
    const int faster = printGrowth(withoutPhotos, scales);
    std::printf("\n%d list(s) above the 50 ms goal, %d figure(s) growing faster than the school\n", slow, faster);
    return 0;
}
