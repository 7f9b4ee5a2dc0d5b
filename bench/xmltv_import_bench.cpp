// Measures the XMLTV import on a listings file of real-world size (about 30,000
// programmes, 20 MB) against `xmllint --stream --noout` on the same file, and the
// importer's peak memory against the size of the events it keeps.
//
// Run: ./build/bench/xmltv_import_bench [programmes]
// Prints both times and their ratio; the file text itself (read whole, as every
// import does) is part of the peak and is shown beside it.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident set, in KiB, of a fresh copy of this program that runs `mode`
// on the file (a new process, so nothing of this one's heap is counted).
long fresh_peak_kib(const char* mode, const fs::path& file) {
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe " + mode + " '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    long kib = -1;
    if (std::fscanf(pipe, "%ld", &kib) != 1) kib = -1;
    pclose(pipe);
    return kib;
}

long own_peak_kib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak-baseline") {
        std::printf("%ld\n", own_peak_kib());
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--peak-import") {
        ImportRequest request;
        request.path = argv[2];
        request.format = "XMLTV";
        request.channel = "Bench";
        const bool ok = tolvane::import_schedule(request).ok();
        std::printf("%ld\n", ok ? own_peak_kib() : -1L);
        return 0;
    }
    const int programmes = argc > 1 ? std::atoi(argv[1]) : 30000;
    const fs::path dir = fs::temp_directory_path() / ("tolvane-xmltv-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "listings.xml";
    write_listings(file, programmes);
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;

    ImportRequest request;
    request.path = file;
    request.format = "XMLTV";
    request.channel = "Bench";

    const int runs = 5;
    std::vector<double> ours;
    std::vector<double> lint;
    std::size_t events = 0;
    std::size_t event_bytes = 0;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        auto result = tolvane::import_schedule(request);
        ours.push_back(seconds_since(t0));
        if (!result.ok()) {
            std::fprintf(stderr, "import failed: %s\n", result.error().c_str());
            return 1;
        }
        events = result->events.size();
        event_bytes = 0;
        for (const auto& e : result->events)
            event_bytes += sizeof e + e.channel.capacity() + e.title.capacity() + e.description.capacity();

        const std::string command = "xmllint --stream --noout '" + file.string() + "'";
        t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        lint.push_back(seconds_since(t0));
        if (rc != 0) std::fprintf(stderr, "xmllint returned %d\n", rc);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(lint.begin(), lint.end());
    const double our_median = ours[runs / 2];
    const double lint_median = lint[runs / 2];

    const long baseline_kib = fresh_peak_kib("--peak-baseline", file);
    const long import_kib = fresh_peak_kib("--peak-import", file);
    const double growth_mb = static_cast<double>(import_kib - baseline_kib) / 1024.0;
    const double kept_mb = static_cast<double>(event_bytes) / (1024.0 * 1024.0);

    std::printf("file: %.1f MB, %d programmes, %zu events imported\n", megabytes, programmes, events);
    std::printf("import_schedule (XMLTV), median of %d: %.3f s\n", runs, our_median);
    std::printf("xmllint --stream --noout, median of %d: %.3f s\n", runs, lint_median);
    std::printf("ratio import / xmllint: %.2f\n", our_median / lint_median);
    std::printf("peak memory growth: %.1f MiB; events kept: %.1f MiB; file text: %.1f MiB; ratio growth / kept: %.2f\n",
                growth_mb, kept_mb, megabytes * 1e6 / (1024.0 * 1024.0), growth_mb / kept_mb);
    fs::remove_all(dir);
    return 0;
}
