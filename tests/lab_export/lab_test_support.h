#pragma once
// Helpers of the laboratory package tests: a station, a temporary folder, a fixed clock,
// and independent checks of the written files (xmllint, a JSON reader).

#ifdef _WIN32
#include <libxml/parser.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/json_reader.h"
#include "config/output_route.h"
#include "config/channel_profile.h"
#include "config/schedule_event.h"
#include "platform/clock.h"

extern char** environ;

namespace tolvane::testing {

// "KTLV" 7.1: source_id 3, tsid 0x0457, 239.1.1.1:5000 from 10.20.30.40, ATSC 3.0.
inline ChannelProfile ktlv_profile() {
    ChannelProfile p;
    p.name = "KTLV-3";
    p.broadcast_name = "KTLV";
    p.service_provider = "Tolvane Test Group";
    p.major = 7;
    p.minor = 1;
    p.source_id = 3;
    p.broadcast_standard = "ATSC 3.0";
    p.enabled = true;
    return p;
}

inline OutputRoute ktlv_route() {
    OutputRoute r;
    r.name = "KTLV Output";
    r.destination = "239.1.1.1";
    r.port = 5000;
    r.network_interface = "10.20.30.40";
    r.channel_name = "KTLV-3";
    r.guide_channel = "KTLV-3";
    r.psip.tsid = 0x0457;
    return r;
}

inline ScheduleEvent lab_event(LocalDateTime start, LocalDateTime end, std::string title, std::string description,
                               std::string channel = "KTLV-3") {
    ScheduleEvent e;
    e.channel = std::move(channel);
    e.start = start;
    e.end = end;
    e.title = std::move(title);
    e.description = std::move(description);
    return e;
}

// Two programs on 2026-09-01 in New York (EDT, UTC-4): 08:00-08:30 and 08:30-09:30.
inline std::vector<ScheduleEvent> ktlv_events() {
    return {lab_event({2026, 9, 1, 8, 0, 0, 0}, {2026, 9, 1, 8, 30, 0, 0}, "Morning News", "Local news and weather."),
            lab_event({2026, 9, 1, 8, 30, 0, 0}, {2026, 9, 1, 9, 30, 0, 0}, "Tolvane Test Hour", "")};
}

// 2026-09-01T12:00:00.250Z.
inline constexpr std::int64_t kFixedNowNs = 1'788'264'000LL * 1'000'000'000LL + 250'000'000LL;

class FixedClock {
public:
    explicit FixedClock(std::int64_t unix_ns = kFixedNowNs) {
        platform::set_wall_clock_for_tests([unix_ns] { return unix_ns; });
    }
    ~FixedClock() { platform::set_wall_clock_for_tests(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-lab-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// APPDATA pointed at a folder of the test's own (the operations log goes there).
class ScopedAppData {
public:
    explicit ScopedAppData(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("APPDATA")) previous_ = old;
        ::setenv("APPDATA", folder.c_str(), 1);
    }
    ~ScopedAppData() {
        if (previous_.empty()) ::unsetenv("APPDATA");
        else ::setenv("APPDATA", previous_.c_str(), 1);
    }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

private:
    std::string previous_;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

#ifdef _WIN32
// The Windows build has no xmllint: libxml2's own parser (the one xmllint runs), with no
// network and no entity expansion; true when it accepts the file as well-formed XML.
inline bool xmllint_accepts(const std::filesystem::path& file) {
    const std::string path = file.string();
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) return false;
    xmlFreeDoc(document);
    return true;
}
#else
// xmllint --noout on the file, started without a shell; true when it accepts the file.
inline bool xmllint_accepts(const std::filesystem::path& file) {
    std::string program = "xmllint", noout = "--noout", path = file.string();
    char* argv[] = {program.data(), noout.data(), path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// True when the text is one well-formed JSON value and nothing else.
inline bool json_well_formed(const std::string& text) {
    json::Reader reader(text);
    return reader.skip_value() && reader.finish();
}

// The lines of a text that ends in a line feed (the last, empty piece dropped).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace tolvane::testing
