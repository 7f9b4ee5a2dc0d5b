// Linked into tolvane_large_update, the program the update window's smoke run uses: the
// same program, with the web service at 127.0.0.1 served from inside it by the test HTTPS
// server, whose update manifest offers release 2.2.8 with close to 1 MiB of release notes.
// While TOLVANE_FRAME_PROBE names a file, each frame is written there (frame_probe.h).
#include <memory>
#include <string>
#include <vector>

#include "config/json_writer.h"
#include "frame_probe.h"
#include "main/item_recorder.h"
#include "support/fake_https_server.h"

namespace {

constexpr std::size_t kAnswerLimit = 1024 * 1024;

std::string manifest() {
    std::string notes;
    for (int i = 0; notes.size() + i + 400 < kAnswerLimit; ++i) notes += "- Improvement " + std::to_string(i) + "\n";
    std::string body = "{\"version\":\"2.2.8\",\"build_number\":\"2208\",\"download_url\":"
                       "\"https://127.0.0.1/downloads/Tolvane-Setup-v2.2.8-build2208.exe\",\"sha256\":\"" +
                       std::string(64, 'a') + "\",\"release_notes\":";
    tolvane::json::append_json_string(body, notes);
    return body + "}";
}

struct LargeUpdateService {
    tolvane::ItemRecorder recorder;
    std::unique_ptr<tolvane::testing::FakeHttpsServer> server;

    LargeUpdateService() {
        server = std::make_unique<tolvane::testing::FakeHttpsServer>();
        tolvane::testing::HttpAnswer answer;
        answer.body = manifest();
        server->answer("/api/v1/updates/windows", answer);
        // Without a probe file nothing reads the items, so none are recorded.
        recorder.frame_end = tolvane::testing::frame_probe_writer();
        if (recorder.frame_end) tolvane::set_item_recorder(&recorder);
    }
    ~LargeUpdateService() { tolvane::set_item_recorder(nullptr); }
};

LargeUpdateService g_service;

}  // namespace
