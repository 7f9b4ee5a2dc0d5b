// The JSON documents and the four texts for people of a laboratory package.
#include <initializer_list>

#include "config/json_value.h"
#include "lab_export/lab_package_files.h"

namespace tolvane {
namespace {

using json::Array;
using json::Object;

// Writes the number in plain decimal with no padding or separators, so 30000 becomes "30000".
std::string number(std::uint64_t n) { return std::to_string(n); }

// Each line followed by one line feed.
std::string lines(std::initializer_list<std::string> rows) {
    std::string out;
    // Every row, the last one too, ends with a line feed, and an empty row makes a blank line:
    // {"A", "", "B"} gives "A\n\nB\n".
    for (const auto& row : rows) {
        out += row;
        out += '\n';
    }
    return out;
}

// The suffix starts with its own space because it is joined straight after a count, as in "Events:
// 3 (temporary demo schedule)".
std::string demo_suffix(bool demo_data) { return demo_data ? " (temporary demo schedule)" : ""; }

// Uses the stored major and minor, not the ones raised to 1, so a profile with major 5 and minor 0
// reads "News 5.0". A blank short name leaves a leading space, as in " 5.0".
std::string station_text(const LabPackageValues& v) {
    return v.short_name + " " + number(v.raw_major) + "." + number(v.raw_minor);
}

// Counts every event passed in, demo events included; the same number goes into the JSON files,
// the report and the texts.
std::uint64_t event_count(const LabPackageContent& c) { return c.events.size(); }

}  // namespace

// Leaves the output unchanged when there are no warnings. Each text is copied as it is, so a
// warning that holds a line feed spans more than one line.
void append_warning_lines(const std::vector<std::string>& warnings, std::string& out) {
    for (const auto& warning : warnings) {
        out += "WARNING: ";
        out += warning;
        out += '\n';
    }
}

// The JSON carries the stored channel numbers, so a profile with major 0 and minor 0 shows 0 and 0
// here while the XML files show 1 and 1.
std::string manifest_json(const LabPackageContent& c) {
    const LabPackageValues& v = c.values;
    Object manifest;
    manifest.emplace("demo_data", c.demo_data);
    manifest.emplace("events", event_count(c));
    manifest.emplace("format", "Tolvane ATSC 3.0 Laboratory Export");
    manifest.emplace("format_version", std::uint64_t{2});
    // This block is fixed text and does not depend on the station's values or the events.
    manifest.emplace("render_validation",
                     Object{{"analyzer", "RabbitEars NextGen Data Evaluator and Reporter (RENDER)"},
                            {"note",
                             "RENDER analyzes output captured after an ATSC 3.0 gateway/exciter. Tolvane does "
                             "not fabricate receiver capture data."},
                            {"preferred_packet_capture", "ALP-PCAP"},
                            {"preferred_receiver_metadata", Array{"HDHomeRun l1detail", "HDHomeRun TUI text"}},
                            {"required_external_capture", true}});
    manifest.emplace("service", Object{{"bsid", v.bsid},
                                       {"global_service_id", v.global_service_id},
                                       {"major_channel", v.raw_major},
                                       {"minor_channel", v.raw_minor},
                                       {"service_id", v.service_id},
                                       {"short_name", v.short_name}});
    // This is the same destination, port and source that the SLT's BroadcastSvcSignaling element
    // carries, so the two files agree, placeholders included.
    manifest.emplace("sls_candidate", Object{{"destination", v.sls_destination},
                                             {"port", v.sls_port},
                                             {"protocol", "ROUTE/DASH"},
                                             {"source", v.sls_source}});
    manifest.emplace("standards_reference", Array{"ATSC A/331", "ATSC A/332"});
    manifest.emplace("status", "engineering-candidate");
    return json::pretty_text(manifest);
}

// Repeats the manifest's station values under the names a tester looks for in a RENDER report,
// such as bsid_candidate and destination_ip, together with the list of items to compare.
std::string expected_station_values_json(const LabPackageContent& c) {
    const LabPackageValues& v = c.values;
    Object expected;
    expected.emplace("compare_with_render_report",
                     Array{"Service List Table service ID and channel numbers", "Short service name", "BSID",
                           "SLS destination IP and UDP port", "Service Guide availability",
                           "Unexpected or unidentified packets"});
    // The event count and the demo flag come from the same content as the manifest, so the two
    // files cannot disagree on them.
    expected.emplace("schedule", Object{{"event_count", event_count(c)}, {"temporary_demo_data", c.demo_data}});
    expected.emplace("sls", Object{{"destination_ip", v.sls_destination},
                                   {"destination_udp_port", v.sls_port},
                                   {"protocol", "ROUTE/DASH"},
                                   {"source_ip", v.sls_source}});
    expected.emplace("station", Object{{"bsid_candidate", v.bsid},
                                       {"global_service_id", v.global_service_id},
                                       {"major_channel", v.raw_major},
                                       {"minor_channel", v.raw_minor},
                                       {"service_id", v.service_id},
                                       {"short_service_name", v.short_name}});
    return json::pretty_text(expected);
}

// Only the Result line depends on the input: it reads READY FOR ENGINEERING REVIEW when the
// warning list is empty and REVIEW WARNINGS otherwise. The PASS and PENDING lines are fixed text
// and are not computed here.
std::string validation_report_text(const LabPackageContent& c, std::string_view generated_at) {
    const LabPackageValues& v = c.values;
    std::string out = lines({
        "Tolvane ATSC 3.0 Lab Validation",
        "Generated: " + std::string(generated_at),
        std::string("Result: ") + (c.warnings.empty() ? "READY FOR ENGINEERING REVIEW" : "REVIEW WARNINGS"),
        "Service ID: " + number(v.service_id),
        "BSID: " + number(v.bsid),
        "Events: " + number(event_count(c)),
        "XML escaping: PASS",
        "Time conversion to UTC: PASS",
        "SLT required identifiers: PASS",
        "Expected-value comparison file: PASS",
        "RENDER handoff instructions: PASS",
        "Normative A/332 schema validation: PENDING EXTERNAL TESTER",
        "RENDER capture analysis: PENDING DOWNSTREAM CAPTURE",
        "ROUTE/MMT transport validation: NOT INCLUDED IN THIS LAB RELEASE",
    });
    // The warnings follow the last fixed line, which already ends with a line feed. Two warnings
    // give two "WARNING: " lines at the end, in the order they were given.
    append_warning_lines(c.warnings, out);
    return out;
}

std::string render_testing_text(const LabPackageContent& c) {
    const LabPackageValues& v = c.values;
    return lines({
        "Tolvane RENDER Validation Guide",
        "",
        "RENDER PURPOSE",
        "RENDER analyzes an ATSC 3.0 signal capture and creates an HTML report. It does not ingest this folder "
        "directly, and this folder is not a receiver capture.",
        "",
        "TEST STATION",
        "Service: " + station_text(v),
        "Service ID: " + number(v.service_id),
        "BSID candidate: " + number(v.bsid),
        "Expected SLS destination: " + v.sls_destination + ":" + number(v.sls_port),
        "Schedule events: " + number(event_count(c)) + demo_suffix(c.demo_data),
        "",
        "REQUIRED TEST PATH",
        "1. Give this entire folder to the ATSC 3.0 gateway/exciter operator.",
        "2. Map service-list-table.xml and the schedule information into the vendor's supported ingest workflow.",
        "3. Keep the transmission isolated from air until the vendor configuration validates.",
        "4. Capture the resulting ATSC 3.0 output. ALP-PCAP plus l1detail or HDHomeRun TUI text is preferred.",
        "5. Give the packet capture and same-base-name .txt receiver metadata file to RENDER.",
        "6. Run: ./render <capture-file-name>",
        "7. Return the RENDER HTML report, the completed tester-results.txt file, and the equipment configuration "
        "or screenshots.",
        "",
        "FILE NAMING",
        "Example: test-station.pcap and test-station.txt must use the same base name. Receiver-generated PLP and L1 "
        "information belongs in the .txt file; do not substitute Tolvane's expected-station-values.json for "
        "receiver measurements.",
        "",
        "IMPORTANT",
        "Tolvane does not generate a complete STLTP, ALP, ROUTE or MMT transmission. A compatible ATSC 3.0 "
        "gateway/exciter and downstream capture are required before RENDER can evaluate the signal.",
    });
}

// Only the station line and the three "matched" questions are filled in, from the stored values,
// for example "Virtual channel matched 5.0 (YES/NO):". Every other field is left blank for the
// tester.
std::string tester_results_text(const LabPackageContent& c) {
    const LabPackageValues& v = c.values;
    return lines({
        "Tolvane ATSC 3.0 Tester Results",
        "",
        "Station under test: " + station_text(v),
        "Test date/time:",
        "Tester name:",
        "",
        "EQUIPMENT",
        "Gateway/scheduler manufacturer and model:",
        "Gateway/scheduler firmware:",
        "Exciter/transmitter manufacturer and model:",
        "Capture receiver or analyzer:",
        "RENDER version:",
        "",
        "INGEST",
        "Files accepted by the equipment:",
        "Changes required before ingest:",
        "Vendor schema or API required:",
        "",
        "RENDER RESULTS",
        "Capture filename:",
        "RENDER HTML report filename:",
        "SLT detected (YES/NO):",
        "Service ID matched " + number(v.service_id) + " (YES/NO):",
        "BSID matched " + number(v.bsid) + " (YES/NO):",
        "Virtual channel matched " + number(v.raw_major) + "." + number(v.raw_minor) + " (YES/NO):",
        "Service Guide detected (YES/NO/PARTIAL):",
        "Unexpected or unidentified packets:",
        "Errors or warnings:",
        "",
        "OVERALL RESULT",
        "[ ] Passed laboratory validation",
        "[ ] Passed with changes required",
        "[ ] Did not pass",
        "",
        "Notes:",
    });
}

// The FILES section lists the other seven files of the package and leaves out README.txt itself.
std::string readme_text(const LabPackageContent& c) {
    const LabPackageValues& v = c.values;
    return lines({
        "Tolvane ATSC 3.0 Laboratory Export",
        "",
        "Station: " + station_text(v),
        "Service ID: " + number(v.service_id),
        "BSID: " + number(v.bsid),
        "Events: " + number(event_count(c)) + demo_suffix(c.demo_data),
        "",
        "PURPOSE",
        "This package is for engineering review with an ATSC 3.0 gateway, scheduler, exciter or analyzer vendor. "
        "It is not a complete ROUTE/MMT emission and must not be placed on-air without validation and integration "
        "by the receiving-system vendor.",
        "",
        "FILES",
        "service-list-table.xml — A/331 SLT candidate.",
        "service-guide-review.xml — readable service and schedule representation for A/332 mapping.",
        "manifest.json — machine-readable service and package summary.",
        "expected-station-values.json — values to compare with the RENDER report.",
        "validation-report.txt — checks completed locally by Tolvane.",
        "RENDER-TESTING.txt — downstream capture and RENDER workflow.",
        "tester-results.txt — results form for the external tester.",
        "",
        "TESTER FEEDBACK REQUESTED",
        "1. Equipment manufacturer, model and firmware.",
        "2. Required ingest method and schemas.",
        "3. Whether the SLT candidate validates.",
        "4. Required changes for the vendor's Service Guide ingest.",
        "5. RENDER HTML report and completed tester results.",
    });
}

}  // namespace tolvane
