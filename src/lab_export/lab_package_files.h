#pragma once
// The texts of the eight files of an ATSC 3.0 laboratory package, built in memory from
// the package values. Writing them to disk is write_atsc3_lab_package's job.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/schedule_event.h"
#include "lab_export/lab_package_values.h"

namespace tolvane {

// Namespace URIs of the two XML files. They name vocabularies; nothing fetches them.
inline constexpr std::string_view kSltNamespace = "tag:atsc.org,2016:XMLSchemas/ATSC3/Delivery/SLT/1.0/";
inline constexpr std::string_view kServiceAnnouncementNamespace = "tag:atsc.org,2016:XMLSchemas/ATSC3/SA/1.0/";
inline constexpr std::string_view kLabReviewNamespace = "https://schemas.tolvane.example/xml/atsc3/lab/1.0";

// What the package's files say besides the package values.
struct LabPackageContent {
    const LabPackageValues& values;
    const std::vector<ScheduleEvent>& events;
    bool demo_data = false;
    const std::vector<std::string>& warnings;
};

std::string service_list_table_xml(const LabPackageValues& values);
// generated_at: the review document's own reading of the clock, already in time form.
std::string service_guide_review_xml(const LabPackageValues& values, const std::vector<ScheduleEvent>& events,
                                     bool demo_data, std::string_view generated_at);

std::string manifest_json(const LabPackageContent& content);
std::string expected_station_values_json(const LabPackageContent& content);

// generated_at: the report's own reading of the clock, already in time form.
std::string validation_report_text(const LabPackageContent& content, std::string_view generated_at);
std::string render_testing_text(const LabPackageContent& content);
std::string tester_results_text(const LabPackageContent& content);
std::string readme_text(const LabPackageContent& content);

// Appends "WARNING: {}" and a line feed for each text, in order.
void append_warning_lines(const std::vector<std::string>& warnings, std::string& out);

}  // namespace tolvane
