// The two XML files of a laboratory package: the Service List Table candidate and the
// readable service guide review. Built from fixed text with the values inserted.
#include "lab_export/lab_package_files.h"

namespace tolvane {
namespace {

// The value is written as given, with no escaping. Callers pass free text through xml_escape,
// while numbers, fixed words and generated_at go in directly. The leading space separates the
// attribute from the element name or the attribute before it, as in ` bsid="5"`.
void attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// The std::uint16_t fields, such as bsid and the port, arrive through this overload and are
// written in decimal.
void attribute(std::string& out, std::string_view name, std::uint64_t value) {
    attribute(out, name, std::to_string(value));
}

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace

// Builds one SLT holding a single Service. It uses the channel numbers raised to at least 1, while
// the JSON and text files keep the stored ones.
std::string service_list_table_xml(const LabPackageValues& v) {
    std::string out = kXmlDeclaration;
    out += "<slt:SLT";
    attribute(out, "xmlns:slt", kSltNamespace);
    attribute(out, "bsid", v.bsid);
    out += ">\n";

    out += "  <slt:Service";
    attribute(out, "serviceId", v.service_id);
    attribute(out, "globalServiceID", v.global_service_id);
    attribute(out, "sltSvcSeqNum", "0");
    attribute(out, "majorChannelNo", v.xml_major);
    attribute(out, "minorChannelNo", v.xml_minor);
    attribute(out, "serviceCategory", "1");
    // The short name is the only free text in this element and the only value that gets escaped
    // here, apart from the two addresses below.
    attribute(out, "shortServiceName", xml_escape(v.short_name));
    attribute(out, "hidden", "false");
    attribute(out, "hideInGuide", "false");
    attribute(out, "broadbandAccessRequired", "false");
    attribute(out, "essential", "true");
    out += ">\n";

    out += "    <slt:BroadcastSvcSignaling";
    attribute(out, "slsProtocol", "1");
    attribute(out, "slsMajorProtocolVersion", "1");
    attribute(out, "slsMinorProtocolVersion", "0");
    attribute(out, "slsDestinationIpAddress", xml_escape(v.sls_destination));
    attribute(out, "slsDestinationUdpPort", v.sls_port);
    attribute(out, "slsSourceIpAddress", xml_escape(v.sls_source));
    out += "/>\n";

    out += "  </slt:Service>\n";
    out += "</slt:SLT>\n";
    return out;
}

// The Program ids count from 1 in the order the events are given, so the second event of service 3
// gets "tl-3-2". An empty event list still writes an empty Schedule element.
std::string service_guide_review_xml(const LabPackageValues& v, const std::vector<ScheduleEvent>& events,
                                     bool demo_data, std::string_view generated_at) {
    std::string out = kXmlDeclaration;
    out += "<tl:ServiceGuideReview";
    attribute(out, "xmlns:tl", kLabReviewNamespace);
    attribute(out, "xmlns:sa", kServiceAnnouncementNamespace);
    attribute(out, "serviceId", v.service_id);
    attribute(out, "globalServiceID", v.global_service_id);
    attribute(out, "generatedAt", generated_at);
    attribute(out, "demoData", demo_data ? "true" : "false");
    out += ">\n";

    out += "  <tl:Service";
    attribute(out, "shortName", xml_escape(v.short_name));
    attribute(out, "majorChannelNo", v.xml_major);
    attribute(out, "minorChannelNo", v.xml_minor);
    attribute(out, "provider", xml_escape(v.provider));
    out += "/>\n";

    out += "  <tl:Schedule>\n";
    std::uint64_t position = 0;
    for (const auto& event : events) {
        ++position;
        out += "    <tl:Program";
        attribute(out, "id", "tl-" + std::to_string(v.service_id) + "-" + std::to_string(position));
        // The start and the end are each converted separately to a UTC time ending in "+00:00",
        // following the guide tables' rule for repeated or skipped local times.
        attribute(out, "start", lab_event_time_text(event.start));
        attribute(out, "end", lab_event_time_text(event.end));
        out += "><tl:Title>";
        // Titles and descriptions become element text, so escaping covers quotes as well as "&",
        // "<" and ">".
        out += xml_escape(event.title);
        out += "</tl:Title><tl:Description>";
        out += xml_escape(event.description);
        out += "</tl:Description></tl:Program>\n";
    }
    out += "  </tl:Schedule>\n";
    out += "</tl:ServiceGuideReview>\n";
    return out;
}

}  // namespace tolvane
