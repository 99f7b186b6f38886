// The checks that read a whole pasted or imported input: the e-mail field and DOCX templates.
// Goal: each linear in its input and well under a second at the sizes measured against the old
// checks (an e-mail of 1 MB; a DOCX whose text repeats "<w:br" without ">" over 2 MB; a DOCX of
// 20 MB of ordinary text, refused at the body limit).
#include <string>

#include <benchmark/benchmark.h>

#include "school/screens/certificates/docx_text.hpp"
#include "school/screens/certificates/template_file.hpp"
#include "shell/arg_rules.hpp"

namespace {

using namespace tavelune;

void EmailOfOneMegabyte(benchmark::State& state) {
    const std::string pasted = std::string(1 << 20, 'a') + "@";
    for (auto _ : state) benchmark::DoNotOptimize(shell::rule::email("Adresse e-mail")(pasted));
    state.counters["goal_ms"] = 1;
}
BENCHMARK(EmailOfOneMegabyte)->Unit(benchmark::kMillisecond);

void DocxLineBreakStarts(benchmark::State& state) {
    std::string xml;
    while (xml.size() < static_cast<std::size_t>(state.range(0))) xml += "<w:br";
    for (auto _ : state) benchmark::DoNotOptimize(school::docxXmlToText(xml));
    state.counters["MB"] = static_cast<double>(xml.size()) / 1e6;
    state.counters["goal_ms"] = 1000;
}
BENCHMARK(DocxLineBreakStarts)->Arg(2 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

void DocxOrdinaryText(benchmark::State& state) {
    std::string xml;
    while (xml.size() < (20u << 20)) xml += "<w:p><w:r><w:t>" + std::string(1000, 'x') + "</w:t></w:r></w:p>";
    for (auto _ : state) benchmark::DoNotOptimize(school::docxXmlToText(xml));
    state.counters["goal_ms"] = 1000;
}
BENCHMARK(DocxOrdinaryText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
