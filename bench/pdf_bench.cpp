// The document kit on a large document: 500 pages of one report-card-like table (6 columns, the
// head row repeated, 30 body rows a page), header band, footers, output as bytes.
// Counters: peak_extra_MB is what making the document adds to the process at its peak (layout,
// the PDF library's pages, the bytes), given its rows; rows_MB is what the rows themselves take.
#include <chrono>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "school/documents/document_kit.hpp"
#include "school/documents/french_texts.hpp"
#include "school/documents/table_layout.hpp"

namespace {

using namespace tavelune::school;
using namespace tavelune::school::pdf;

constexpr int kRowsPerPage = 30;    // below the head, on a page the table starts at its top
constexpr int kFirstPageRows = 25;  // below the band
constexpr int kPages = 500;
constexpr int kBodyRows = kFirstPageRows + (kPages - 1) * kRowsPerPage;

// Memory figures of this process from /proc, in kB.
long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size()));
    return 0;
}

// Forget the peak so far: the next VmHWM is the peak from now on.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::vector<TableRow> gradeRows() {
    static const char* subjects[] = {"Mathématiques",
                                     "Français",
                                     "Malagasy",
                                     "Anglais",
                                     "Histoire-Géographie",
                                     "Sciences de la vie et de la Terre",
                                     "Physique-Chimie",
                                     "Éducation physique"};
    static const char* remarks[] = {"Très bien", "Bien", "Assez bien", "Passable", "Doit redoubler d’efforts"};
    std::vector<TableRow> rows;
    rows.reserve(kBodyRows);
    for (int i = 0; i < kBodyRows; ++i) {
        double score = 8 + (i * 37 % 120) / 10.0;
        int coefficient = 1 + i % 4;
        rows.push_back({subjects[i % 8], formatPdfNumber(score), coefficient,
                        formatPdfNumber(score * coefficient) + " / " + std::to_string(20 * coefficient), remarks[i % 5],
                        "M. Rakoto"});
    }
    return rows;
}

std::vector<std::uint8_t> buildDocument(std::vector<TableRow> rows) {
    SchoolIdentity school;
    school.name = "Lycée privé Les Flamboyants";
    school.address = "Lot II M 45, Antananarivo";
    school.phone = "034 00 000 00";
    school.nif = "4000123456";
    school.stat = "85201 11 2020 0 00123";
    PdfWriter doc = newPdfDocument();
    drawHeaderBand(doc, school, "BULLETINS DE NOTES", "1er trimestre · Année scolaire 2025-2026");
    TableOptions table;
    table.startY = 55;
    table.head = {{"Matière", "Note /20", "Coefficient", "Note avec Coeff", "Appréciation", "Enseignant"}};
    table.body = std::move(rows);
    table.styles.fontSize = 9;
    table.styles.cellPadding = 2.5;
    table.headStyles.fillColor = colors::kDarkGreen;
    table.headStyles.textColor = colors::kWhite;
    table.alternateRowStyles.fillColor = colors::kPaleBlue;
    for (int column : {1, 2, 3}) table.columnStyles[column].halign = Align::Center;
    TableResult result = drawTable(doc, table);
    benchmark::DoNotOptimize(result);
    drawPageFooters(doc, school);
    if (doc.pageCount() != kPages)
        throw std::runtime_error("expected 500 pages, got " + std::to_string(doc.pageCount()));
    return doc.output();
}

void BM_FiveHundredPageTableDocument(benchmark::State& state) {
    // The first document of the process is the one that meets an empty heap, as a real run's
    // first document does; later ones reuse memory the allocator kept, so they would show less.
    static double firstPeakMb = -1, rowsMb = -1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long start = statusField("VmRSS:");
        std::vector<TableRow> rows = gradeRows();
        resetPeak();
        const long before = statusField("VmRSS:");
        state.ResumeTiming();
        std::vector<std::uint8_t> pdf = buildDocument(std::move(rows));
        state.PauseTiming();
        const long peak = statusField("VmHWM:");
        bytes = pdf.size();
        if (firstPeakMb < 0) {
            firstPeakMb = (peak - before) / 1024.0;
            rowsMb = (before - start) / 1024.0;
        }
        benchmark::DoNotOptimize(pdf.data());
        pdf = {};
        state.ResumeTiming();
    }
    state.counters["pages"] = kPages;
    state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_extra_MB"] = firstPeakMb;
    state.counters["rows_MB"] = rowsMb;
}
BENCHMARK(BM_FiveHundredPageTableDocument)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
