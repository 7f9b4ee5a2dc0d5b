#pragma once
// The values every file of an ATSC 3.0 laboratory package carries, computed once per
// export from the route and its station's profile, and the text forms the package
// files share: XML escaping and RFC 3339 UTC times.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/channel_profile.h"
#include "config/local_datetime.h"
#include "config/output_route.h"

namespace tolvane {

// Placeholders of the service-layer signalling when the route gives no usable address.
inline constexpr std::string_view kLabPlaceholderDestination = "239.255.3.1";
inline constexpr std::uint16_t kLabPlaceholderPort = 30000;
inline constexpr std::string_view kLabPlaceholderSource = "0.0.0.0";

struct LabPackageValues {
    std::uint16_t service_id = 1;   // source_id; 0 becomes 1
    std::uint16_t bsid = 1;         // the route's tsid; 0 becomes 1
    std::string short_name;         // channel_display_name of the profile
    std::string provider;           // service_provider, untrimmed
    std::string sls_destination;    // trimmed destination, or the placeholder
    std::uint16_t sls_port = 0;     // port; 0 becomes 30000
    std::string sls_source;         // trimmed network_interface, or "0.0.0.0"
    std::string global_service_id;  // "urn:tolvane:service:{service_id}"
    std::uint16_t xml_major = 1;    // major and minor raised to 1 (XML files only)
    std::uint16_t xml_minor = 1;
    std::uint16_t raw_major = 0;    // major and minor as stored (JSON and text files)
    std::uint16_t raw_minor = 0;
};

LabPackageValues lab_package_values(const OutputRoute& route, const ChannelProfile& profile);

// Escapes the five XML special characters ("&" first) and replaces every character that
// XML 1.0 does not allow in a document (C0 controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF and invalid UTF-8) with U+FFFD, so that a title
// carrying one still gives a well-formed file. Everything else is copied unchanged.
std::string xml_escape(std::string_view text);

// "YYYY-MM-DDThh:mm:ss[.fff|.ffffff|.fffffffff]+00:00" of a UTC instant.
std::string lab_utc_time_text(std::int64_t unix_seconds, std::uint32_t nanosecond);
// The current system time in that form.
std::string lab_utc_now_text();

// A stored local date-time read in the computer's own zone, in that form. A local time
// that occurs twice takes the earlier instant (for starts and ends alike); a skipped
// local time is read as the guide tables read it. The fraction of a second is kept.
std::string lab_event_time_text(const LocalDateTime& local);

}  // namespace tolvane
