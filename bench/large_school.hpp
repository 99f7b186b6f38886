#pragma once
// The large school the benchmarks measure: 10 years, 3,000 pupils, 1,000 enrolled a year in 30
// classes, 12 subjects, 360,000 grades, 100,000 payments (10,000 receipts in the active year),
// 50,000 attendance rows; optionally a photo of about 10 KB for every pupil. Built once into the
// build folder and reused by every later run (a change of `kGeneratorVersion` builds it again).
#include <filesystem>
#include <string>

#include "school/host_facing/database_seed.hpp"
#include "storage/connection.hpp"
#include "storage/test_support/sample_school.hpp"

namespace tavelune::bench {

inline constexpr int kGeneratorVersion = 2;

inline const testing::SampleSchoolSize kLargeSchool{
    .years = 10,
    .pupils = 3000,
    .enrolledPerYear = 1000,
    .classesPerYear = 30,
    .subjectsPerYear = 12,
    .teachers = 30,
    .periods = 3,
    .paymentsPerEnrollment = 10,
    .attendanceDaysPerYear = 5,
};

inline testing::SampleSchoolSize largeSchoolOfScale(int scale) {
    testing::SampleSchoolSize size = kLargeSchool;
    size.pupils *= scale;
    size.enrolledPerYear *= scale;
    size.classesPerYear *= scale;
    size.teachers *= scale;
    return size;
}

// The sizes the benchmarks measure: TAVELUNE_BENCH_SCALES, such as "1" or "1,4", else 1, 2 and 4.
inline std::vector<int> benchScales() {
    const char* asked = std::getenv("TAVELUNE_BENCH_SCALES");
    std::vector<int> scales;
    std::stringstream list(asked && *asked ? asked : "1,2,4");
    for (std::string part; std::getline(list, part, ',');) {
        if (const int scale = std::atoi(part.c_str()); scale >= 1 && scale <= 16) scales.push_back(scale);
    }
    return scales.empty() ? std::vector<int>{1} : scales;
}

// A JPEG-like data URL of about 10 KB per pupil, different for each.
inline void givePhotosToEveryPupil(storage::Connection& c) {
    c.exec("UPDATE students SET photo_data='data:image/jpeg;base64,/9j/'||substr(hex(randomblob(5120)),1,10210)");
}

// Receipts keyed as the program keys them (`payments.record`): a batch in the form of a random
// UUID, a number "REC-<day>-<six digits>", where the sample school's short keys would make the
// receipts list a third lighter than a real one.
inline void giveReceiptsTheirRealKeys(storage::Connection& c) {
    c.exec("UPDATE payments SET batch_id=lower(hex(randomblob(4))||'-'||hex(randomblob(2))||'-4'||"
           "substr(hex(randomblob(2)),2)||'-a'||substr(hex(randomblob(2)),2)||'-'||hex(randomblob(6))), "
           "receipt_number='REC-'||replace(payment_date,'-','')||'-'||printf('%06d',abs(random()%1000000))");
}

// The database file of the large school, in its current shape (already through the open
// sequence, its log folded in), built on first use.
inline std::filesystem::path largeSchoolFile(bool withPhotos, int scale = 1) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TAVELUNE_BINARY_DIR) / "bench-data";
    const fs::path file = folder / ("large-school-v" + std::to_string(kGeneratorVersion) +
                                    (scale > 1 ? "-x" + std::to_string(scale) : "") + (withPhotos ? "-photos" : "") + ".db");
    if (fs::exists(file)) return file;
    fs::create_directories(folder);
    const fs::path building = fs::path(file).concat(".building");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(building).concat(suffix));
    {
        storage::Connection c(building);
        c.applySettings();
        school::runSchoolOpenSequence(c);
        testing::fillSampleSchool(c, largeSchoolOfScale(scale));
        giveReceiptsTheirRealKeys(c);
        if (withPhotos) givePhotosToEveryPupil(c);
        school::runSchoolOpenSequence(c);
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(fs::path(building).concat(suffix));
    fs::rename(building, file);
    return file;
}

}  // namespace tavelune::bench
