#pragma once
// Writing an ATSC 3.0 laboratory package: eight files in one folder for an outside test
// laboratory. GUI-free; reads the wall clock (platform::now_unix_ns, replaceable in tests)
// and the computer's time zone.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/channel_profile.h"
#include "config/output_route.h"
#include "config/schedule_event.h"
#include "platform/result.h"

namespace tolvane {

// The package's files, in the order they are written.
inline constexpr std::array<std::string_view, 8> kLabPackageFiles = {
    "service-list-table.xml", "service-guide-review.xml", "manifest.json",      "expected-station-values.json",
    "validation-report.txt",  "RENDER-TESTING.txt",       "tester-results.txt", "README.txt",
};

struct Atsc3LabExportResult {
    std::vector<std::string> warnings;  // in the package's warning order
    std::uint64_t files_written = 0;    // always 8
    std::uint64_t events_exported = 0;
};

// The package warnings, in order: blank short name, no events, placeholder destination.
std::vector<std::string> lab_package_warnings(const OutputRoute& route, const ChannelProfile& profile,
                                              const std::vector<ScheduleEvent>& events);

// Creates the folder (and missing parents) and writes the eight files in order, each
// replacing a file of the same name through a temporary file and a rename, so a file
// there is always either the old one or the complete new one. Failures:
// "Could not create the export folder: {}" (nothing written) or "Could not write {}: {}"
// with the file name (the files before it stay, the later ones are not written).
Result<Atsc3LabExportResult> write_atsc3_lab_package(const std::filesystem::path& folder, const OutputRoute& route,
                                                    const ChannelProfile& profile,
                                                    const std::vector<ScheduleEvent>& events, bool demo_data);

}  // namespace tolvane
