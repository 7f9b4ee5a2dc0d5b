// Linked into tolvane_localhost, the program the web-service smoke run uses: the same
// program, with the web service host set to 127.0.0.1 on a port where nothing listens,
// and every label its frames drew written to frame-labels.txt beside the data folder
// (the parent of APPDATA) when it ends; while TOLVANE_FRAME_PROBE names a file, each frame
// is also written there (frame_probe.h).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame_probe.h"
#include "main/item_recorder.h"
#include "platform/https_client.h"
#include "services/web_service.h"

namespace {

std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

struct LocalhostBuild {
    tolvane::ItemRecorder recorder;
    std::vector<std::string> labels;  // in the order first seen
    std::set<std::string> seen;
    std::function<void(const std::vector<tolvane::DrawnItem>&)> probe = tolvane::testing::frame_probe_writer();
    LocalhostBuild() {
        tolvane::platform::set_https_trust_for_tests({"", closed_port()});
        tolvane::set_web_service_host_for_tests("127.0.0.1");
        recorder.frame_end = [this](const std::vector<tolvane::DrawnItem>& items) {
            for (const auto& item : items) {
                if (seen.insert(item.label).second) labels.push_back(item.label);
            }
            if (probe) probe(items);
        };
        tolvane::set_item_recorder(&recorder);
    }
    ~LocalhostBuild() {
        tolvane::set_item_recorder(nullptr);
        const char* appdata = std::getenv("APPDATA");
        if (!appdata) return;
        std::ofstream out(std::filesystem::path(appdata).parent_path() / "frame-labels.txt");
        for (const std::string& label : labels) out << label << "\n";
    }
};

LocalhostBuild g_build;

}  // namespace
