/*
 * Writes an ATSC 3.0 lab package into a folder: the folder is created, station values and warnings
 * are computed, eight texts are rendered and each is written atomically under the name at the same
 * index of kLabPackageFiles. The first failing write ends the export, and files already written
 * stay in place.
 */
#include "lab_export/lab_package.h"

#include <system_error>

#include "config/text.h"
#include "lab_export/lab_package_files.h"
#include "lab_export/lab_package_values.h"
#include "platform/file_io.h"

namespace tolvane {

// Each check is independent and adds its message in this fixed order; an empty list means no
// warnings.
std::vector<std::string> lab_package_warnings(const OutputRoute& route, const ChannelProfile& profile,
                                              const std::vector<ScheduleEvent>& events) {
    std::vector<std::string> warnings;
    if (is_blank(profile.broadcast_name)) warnings.emplace_back("The service short name is blank.");
    if (events.empty()) warnings.emplace_back("No schedule events were exported.");
    if (is_blank(route.destination)) {
        warnings.emplace_back("A laboratory multicast placeholder was used because the route has no destination.");
    }
    return warnings;
}

Result<Atsc3LabExportResult> write_atsc3_lab_package(const std::filesystem::path& folder, const OutputRoute& route,
                                                    const ChannelProfile& profile,
                                                    const std::vector<ScheduleEvent>& events, bool demo_data) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports an existing non-folder only on some library versions.
    if (!ec && !std::filesystem::is_directory(folder, ec) && !ec) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    if (ec) return fail("Could not create the export folder: " + ec.message());

    const LabPackageValues values = lab_package_values(route, profile);
    Atsc3LabExportResult result;
    result.warnings = lab_package_warnings(route, profile, events);
    // The counts are filled before writing but only reach the caller when every file has been
    // written.
    result.files_written = kLabPackageFiles.size();
    result.events_exported = events.size();

    const LabPackageContent content{values, events, demo_data, result.warnings};
    // texts[i] is written under kLabPackageFiles[i], so this order must follow that list's order.
    const std::array<std::string, 8> texts = {
        service_list_table_xml(values),
        service_guide_review_xml(values, events, demo_data, lab_utc_now_text()),
        manifest_json(content),
        expected_station_values_json(content),
        validation_report_text(content, lab_utc_now_text()),
        render_testing_text(content),
        tester_results_text(content),
        readme_text(content),
    };

    // Files are written one by one; a failure returns at once and leaves earlier files in the
    // folder.
    for (std::size_t i = 0; i < kLabPackageFiles.size(); ++i) {
        const std::string name(kLabPackageFiles[i]);
        const Status written = platform::write_file_atomically(folder / name, texts[i]);
        if (!written) return fail("Could not write " + name + ": " + written.error());
    }
    return result;
}

}  // namespace tolvane
