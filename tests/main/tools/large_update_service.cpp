// Linked into tolvane_large_update, the program the update window's smoke run uses: the
// same program, with the web service at 127.0.0.1 served from inside it by the test HTTPS
// server, whose update manifest offers release 2.2.8 with close to 1 MiB of release notes.
// After every frame, the items that frame drew are written to frame-items.txt beside the
// data folder (the parent of APPDATA): a first line "frame N", then one line per item,
// "kind<TAB>label<TAB>left<TAB>top<TAB>right<TAB>bottom", replaced whole each time.
#include <dlfcn.h>

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/json_writer.h"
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
    std::filesystem::path items_file;
    long frame = 0;

    LargeUpdateService() {
        server = std::make_unique<tolvane::testing::FakeHttpsServer>();
        tolvane::testing::HttpAnswer answer;
        answer.body = manifest();
        server->answer("/api/v1/updates/windows", answer);
        if (const char* appdata = std::getenv("APPDATA")) {
            items_file = std::filesystem::path(appdata).parent_path() / "frame-items.txt";
        }
        tolvane::set_item_recorder(&recorder);
    }
    ~LargeUpdateService() { tolvane::set_item_recorder(nullptr); }

    // On the GUI thread, after a frame: its items, written whole.
    void frame_drawn() {
        ++frame;
        if (!items_file.empty()) {
            const std::filesystem::path part = items_file.string() + ".part";
            {
                std::ofstream out(part);
                out << "frame " << frame << "\n";
                for (const auto& item : recorder.items) {
                    out << static_cast<int>(item.kind) << "\t" << item.label << "\t" << item.min.x << "\t"
                        << item.min.y << "\t" << item.max.x << "\t" << item.max.y << "\n";
                }
            }
            std::error_code ignored;
            std::filesystem::rename(part, items_file, ignored);
        }
        recorder.items.clear();
    }
};

LargeUpdateService g_service;

}  // namespace

// The program's own call at the end of every frame, passed on to the library.
extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using SwapBuffers = void (*)(GLFWwindow*);
    static const auto library_swap = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    g_service.frame_drawn();
    if (library_swap) library_swap(window);
}
