// Measures the XMLTV import on listings files of real-world sizes (30,000
// programmes, about 20 MB, and 300,000 programmes, about 200 MB) against
// `xmllint --stream --noout` on the same file, and the import's peak memory
// against the size of the events it keeps.
//
// Run: ./build/bench/xmltv_import_bench [programmes...]
// Both sides run as fresh processes, one after the other, seven times each;
// the medians of their wall-clock and processor times are printed with their
// ratios, and the ratio of their best runs, so that a loaded machine slows
// both alike. The import is timed
// inside its process; xmllint's whole run is timed, and the ratio is given to
// it less the median time xmllint takes on a one-element document (its start)
// and to its whole run. The files are written to the temporary folder and
// removed afterwards.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "importer/schedule_import.h"

namespace fs = std::filesystem;
using tolvane::ImportRequest;

namespace {

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A listings file in the shape that listings services send: channels first, then
// programmes with titles, descriptions, credits, categories and ratings.
void write_listings(const fs::path& path, int programmes) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        << "<tv source-info-name=\"Bench Listings\" generator-info-name=\"bench\">\n";
    const int channels = 40;
    for (int c = 0; c < channels; ++c)
        out << "  <channel id=\"ch" << c << ".bench\"><display-name>Channel " << c
            << "</display-name></channel>\n";
    const std::string filler =
        "An engaging hour of local stories, weather for the week ahead &amp; conversations with the people "
        "who shape the region. ";
    for (int i = 0; i < programmes; ++i) {
        const int c = i % channels;
        const int slot = i / channels;                // half-hour slots per channel
        const int day = 1 + (slot / 48) % 28;
        const int minutes = (slot % 48) * 30;
        const std::string date = "202609" + two(day);
        const std::string start = date + two(minutes / 60) + two(minutes % 60) + "00 -0500";
        const int end_minutes = minutes + 30;
        const std::string end = end_minutes == 1440 ? "202609" + two(day + 1) + "000000 -0500"
                                                    : date + two(end_minutes / 60) + two(end_minutes % 60) + "00 -0500";
        out << "  <programme start=\"" << start << "\" stop=\"" << end << "\" channel=\"ch" << c << ".bench\">\n"
            << "    <title lang=\"en\">Program " << i << " &amp; Friends</title>\n"
            << "    <sub-title lang=\"en\">Episode " << (i % 97) << "</sub-title>\n"
            << "    <desc lang=\"en\">" << filler << "</desc>\n"
            << "    <credits><director>Dana Whitfield</director><actor>Sam Ortega</actor>"
               "<actor>Lee Harmon</actor><presenter>Jo Park</presenter></credits>\n"
            << "    <date>2026</date>\n"
            << "    <category lang=\"en\">News</category><category lang=\"en\">Documentary</category>\n"
            << "    <episode-num system=\"xmltv_ns\">3." << (i % 97) << ".</episode-num>\n"
            << "    <rating system=\"VCHIP\"><value>TV-PG</value></rating>\n"
            << "  </programme>\n";
    }
    out << "</tv>\n";
}

using Run = tolvane::bench::ChildRun;

// Runs a program in a fresh process; the bench stops when it fails.
Run run_process(const std::vector<std::string>& args) {
    Run run = tolvane::bench::run_child(args);
    if (!run.ok) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), run.status);
        std::exit(1);
    }
    return run;
}

// The run least disturbed by whatever else the machine was doing.
double least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// In the child: one import, then its wall-clock and processor seconds, the
// number of events, the bytes they keep (each event's record and the heap
// texts it owns) and the memory pages it touched first.
int import_once(const char* file) {
    ImportRequest request;
    request.path = file;
    request.format = "XMLTV";
    request.channel = "Bench";
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto started = std::chrono::steady_clock::now();
    const double started_cpu = processor_seconds();
    const auto result = tolvane::import_schedule(request);
    const double cpu = processor_seconds() - started_cpu;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    getrusage(RUSAGE_SELF, &after);
    if (!result.ok()) {
        std::fprintf(stderr, "import failed: %s\n", result.error().c_str());
        return 1;
    }
    std::size_t bytes = 0;
    for (const auto& e : result->events)
        bytes += sizeof e + e.channel.capacity() + e.title.capacity() + e.description.capacity();
    std::printf("%.6f %.6f %zu %zu %ld\n", wall, cpu, result->events.size(), bytes, after.ru_minflt - before.ru_minflt);
    return 0;
}

struct LintStart {
    double wall = 0;
    double cpu = 0;
};

// xmllint's own start: the median of its runs on a one-element document.
LintStart lint_start(const fs::path& dir) {
    const fs::path tiny = dir / "tiny.xml";
    std::ofstream(tiny) << "<tv/>\n";
    std::vector<double> wall, cpu;
    for (int r = 0; r < 7; ++r) {
        const Run run = run_process({"xmllint", "--stream", "--noout", tiny.string()});
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
    }
    return {median(wall), median(cpu)};
}

void measure(const std::string& self, int programmes) {
    const fs::path dir = fs::temp_directory_path() / ("tolvane-xmltv-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "listings.xml";
    write_listings(file, programmes);
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;

    const double baseline_mib = run_process({self, "--baseline"}).peak_mib;
    const LintStart start = lint_start(dir);
    const int runs = 7;
    std::vector<double> our_wall, our_cpu, our_peak, lint_wall, lint_cpu;
    std::size_t events = 0, kept_bytes = 0;
    long our_faults = 0, lint_faults = 0;
    for (int r = 0; r < runs; ++r) {
        const Run ours = run_process({self, "--import", file.string()});
        double wall = 0, cpu = 0;
        std::sscanf(ours.output.c_str(), "%lf %lf %zu %zu %ld", &wall, &cpu, &events, &kept_bytes, &our_faults);
        our_wall.push_back(wall);
        our_cpu.push_back(cpu);
        our_peak.push_back(ours.peak_mib);
        const Run lint = run_process({"xmllint", "--stream", "--noout", file.string()});
        lint_wall.push_back(lint.wall - start.wall);
        lint_cpu.push_back(lint.cpu - start.cpu);
        lint_faults = lint.minor_faults;
    }
    const double kept_mib = static_cast<double>(kept_bytes) / (1024.0 * 1024.0);
    const double growth_mib = median(our_peak) - baseline_mib;
    std::printf("file: %.1f MB, %d programmes, %zu events imported\n", megabytes, programmes, events);
    std::printf("  import_schedule (XMLTV), median of %d: %.3f s wall, %.3f s processor\n", runs, median(our_wall),
                median(our_cpu));
    std::printf("  xmllint --stream --noout, median of %d: %.3f s wall, %.3f s processor "
                "(less its start: %.3f s wall, %.3f s processor)\n",
                runs, median(lint_wall), median(lint_cpu), start.wall, start.cpu);
    std::printf("  ratio import / xmllint, medians: %.2f wall, %.2f processor; best runs: %.2f wall, %.2f processor\n",
                median(our_wall) / median(lint_wall), median(our_cpu) / median(lint_cpu),
                least(our_wall) / least(lint_wall), least(our_cpu) / least(lint_cpu));
    std::printf("  (to xmllint's whole run, its start included, medians: %.2f wall, %.2f processor)\n",
                median(our_wall) / (median(lint_wall) + start.wall), median(our_cpu) / (median(lint_cpu) + start.cpu));
    std::printf("  peak memory growth: %.1f MiB; events kept: %.1f MiB; ratio growth / kept: %.2f\n", growth_mib,
                kept_mib, growth_mib / kept_mib);
    // Each page the events are kept in is touched a first time; how dear that
    // is varies from machine to machine, and with its load.
    std::printf("  memory pages touched first: import %ld, xmllint %ld (its whole run)\n", our_faults, lint_faults);
    std::fflush(stdout);
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--baseline") return 0;
    if (argc == 3 && std::string(argv[1]) == "--import") return import_once(argv[2]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {30000, 300000};
    for (const int programmes : sizes) measure(self, programmes);
    return 0;
}
