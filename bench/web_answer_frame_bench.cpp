// Frames of the real update_frame (through the tests' headless frame runner) after the largest answers the web services accept (1 MiB
// each), as kept after reading, beside a frame with no answer at all on the same machine
// in the same run. One more line shows a frame with the 1 MiB release notes drawn as
// received, which the reading's bounds rule out.
//
// Run: ./build/bench/web_answer_frame_bench [frames]
// Prints, per case: the first frame, the median frame, and the median's ratio to the
// frame without an answer. The goal: every frame well under 16 ms (one frame at 60 Hz).

#include <imgui.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/json_writer.h"
#include "headless_ui.h"
#include "main/app_create.h"
#include "services/station_lookup.h"
#include "services/station_lookups.h"
#include "services/updates.h"
#include "state/app_state.h"

namespace {

using namespace tolvane;

constexpr std::size_t kAnswerLimit = 1024 * 1024;

double frame_ms(AppState& state, HeadlessUi& ui) {
    const auto start = std::chrono::steady_clock::now();
    ui.frame(state);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double first = 0;
    double median = 0;
};

Figures measure(HeadlessUi& ui, int frames, const std::function<void(AppState&)>& arrange) {
    std::unique_ptr<AppState> state = app_state_from(LoadedAppData{}, 0);
    state->check_updates_on_start = false;
    ChannelProfile main_profile;
    main_profile.name = "Main";
    state->config.channels = {main_profile};
    arrange(*state);
    Figures figures;
    figures.first = frame_ms(*state, ui);
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) times.push_back(frame_ms(*state, ui));
    std::sort(times.begin(), times.end());
    figures.median = times.empty() ? figures.first : times[times.size() / 2];
    return figures;
}

std::string json_text(const std::string& text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

// A manifest answer just under the limit, its room filled by `fill`.
std::string manifest_answer(const std::string& version, const std::string& build, const std::string& notes) {
    return "{\"version\":" + json_text(version) + ",\"build_number\":" + json_text(build) +
           ",\"download_url\":\"https://127.0.0.1/downloads/Tolvane-Setup-v2.2.8-build2208.exe\",\"sha256\":\"" +
           std::string(64, 'a') + "\",\"release_notes\":" + json_text(notes) + "}";
}

UpdateManifest read_manifest(const std::string& body, double& read_ms) {
    const auto start = std::chrono::steady_clock::now();
    Result<UpdateManifest> manifest = read_update_manifest_answer(body);
    read_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!manifest.ok()) {
        std::fprintf(stderr, "unexpected: %s\n", manifest.error().c_str());
        std::exit(1);
    }
    return manifest.value();
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The failed lookup writes its operations-log line into a data folder of the bench's own.
    char appdata[] = "/tmp/tolvane-frame-bench-XXXXXX";
    if (mkdtemp(appdata) == nullptr) return 1;
    setenv("APPDATA", appdata, 1);
    // The real frame function on the program's theme and fonts, at the window's start size.
    HeadlessUi ui;

    const std::size_t room = kAnswerLimit - 400;
    std::string short_lines;
    for (int i = 0; short_lines.size() + i + 40 < room; ++i) short_lines += "- Item " + std::to_string(i) + " fixed\n";
    const std::string one_line(room, 'n');

    double read_short = 0;
    double read_long = 0;
    const UpdateManifest many_lines = read_manifest(manifest_answer("2.2.8", "2208", short_lines), read_short);
    const UpdateManifest long_line = read_manifest(manifest_answer("2.2.8", "2208", one_line), read_long);
    double read_version = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        const Result<UpdateManifest> read =
            read_update_manifest_answer(manifest_answer("2." + std::string(room, '2'), "2208", ""));
        const bool refused = !read.ok() || update_manifest_refusal(read.value());
        read_version = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!refused) return 1;
    }
    platform::HttpsResponse error_answer;
    error_answer.status = 500;
    error_answer.body = "{\"error\":" + json_text(std::string(room, 'e')) + "}";
    const Result<FccStationMatch> error_read = read_fcc_lookup_response(error_answer);

    std::printf("reading a 1 MiB manifest: %.2f ms (short lines), %.2f ms (one line), %.2f ms (1 MiB version)\n",
                read_short, read_long, read_version);
    std::printf("%-52s %10s %10s %8s\n", "frame", "first ms", "median ms", "ratio");
    const Figures none = measure(ui, frames, [](AppState&) {});
    auto report = [&](const char* name, const Figures& f) {
        std::printf("%-52s %10.3f %10.3f %8.2f\n", name, f.first, f.median, f.median / none.median);
        std::fflush(stdout);
    };
    report("no answer (Home)", none);
    report("update window, 1 MiB notes in short lines", measure(ui, frames, [&](AppState& s) {
               s.pending_update = many_lines;
           }));
    report("update window, 1 MiB notes in one line", measure(ui, frames, [&](AppState& s) {
               s.pending_update = long_line;
           }));
    report("Settings with the pending notes and the window", measure(ui, frames, [&](AppState& s) {
               s.current_page = Page::Settings;
               s.pending_update = many_lines;
           }));
    report("Settings after a 1 MiB version", measure(ui, frames, [&](AppState& s) {
               s.current_page = Page::Settings;
               s.update_status = "Could not check for updates: Update information was invalid: the version is "
                                 "longer than 32 characters";
           }));
    report("lookup window, 1 MiB error", measure(ui, frames, [&](AppState& s) {
               apply_fcc_lookup_result(s, FccLookupResult{"Main", error_read});
           }));
    // For comparison only, one frame each: the texts as received, which reading no longer
    // lets through.
    report("unbounded: update window, notes in short lines", measure(ui, 0, [&](AppState& s) {
               UpdateManifest raw = many_lines;
               raw.release_notes = short_lines;
               s.pending_update = raw;
           }));
    // (A 1 MiB version, or notes of one 1 MiB line, are not drawn at all unbounded: the
    // toolkit stops the program, the window's vertices no longer fitting its 16-bit indices.)
    std::error_code ignored;
    std::filesystem::remove_all(appdata, ignored);
    return 0;
}
