#include "lab_export/lab_package_values.h"

#include "config/backup.h"
#include "config/text.h"
#include "platform/clock.h"
#include "psip/event_tables.h"

namespace tolvane {
namespace {

constexpr std::string_view kLocalLoopDestination = "127.0.0.1";

// The trimmed text when it is not empty and the stored text is not the loopback address.
std::string address_or(std::string_view stored, std::string_view fallback) {
    const std::string_view trimmed = trim_white_space(stored);
    if (trimmed.empty() || stored == kLocalLoopDestination) return std::string(fallback);
    return std::string(trimmed);
}

bool allowed_in_xml(std::uint32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

LabPackageValues lab_package_values(const OutputRoute& route, const ChannelProfile& profile) {
    LabPackageValues v;
    v.service_id = profile.source_id == 0 ? 1 : profile.source_id;
    v.bsid = route.psip.tsid == 0 ? 1 : route.psip.tsid;
    v.short_name = std::string(channel_display_name(profile));
    v.provider = profile.service_provider;
    v.sls_destination = address_or(route.destination, kLabPlaceholderDestination);
    v.sls_port = route.port == 0 ? kLabPlaceholderPort : route.port;
    v.sls_source = address_or(route.network_interface, kLabPlaceholderSource);
    v.global_service_id = "urn:tolvane:service:" + std::to_string(v.service_id);
    v.raw_major = profile.major;
    v.raw_minor = profile.minor;
    v.xml_major = profile.major < 1 ? 1 : profile.major;
    v.xml_minor = profile.minor < 1 ? 1 : profile.minor;
    return v;
}

std::string xml_escape(std::string_view raw) {
    // Invalid UTF-8 first becomes U+FFFD (one per maximal invalid subpart), as in the
    // JSON writer; what remains decodes cleanly.
    const std::string text = sanitize_utf8(raw);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8(text, i, cp);
        if (len == 0) {  // cannot happen after sanitize_utf8; stay safe anyway
            append_utf8(out, 0xFFFD);
            ++i;
            continue;
        }
        const std::string_view character = std::string_view(text).substr(i, len);
        i += len;
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                if (allowed_in_xml(cp)) out += character;
                else append_utf8(out, 0xFFFD);
        }
    }
    return out;
}

std::string lab_utc_time_text(std::int64_t unix_seconds, std::uint32_t nanosecond) {
    LocalDateTime utc = from_naive_seconds(unix_seconds);
    utc.nanosecond = nanosecond;
    return format_exported_at(utc, 0);
}

std::string lab_utc_now_text() {
    const std::int64_t ns = platform::now_unix_ns();
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t fraction = ns % 1'000'000'000;
    if (fraction < 0) {
        fraction += 1'000'000'000;
        seconds -= 1;
    }
    return lab_utc_time_text(seconds, static_cast<std::uint32_t>(fraction));
}

std::string lab_event_time_text(const LocalDateTime& local) {
    // The guide tables' reading of a start: the earlier instant of a repeated local
    // time, and their rule for a skipped one. The package applies it to ends as well.
    ScheduleEvent probe;
    probe.start = local;
    const std::int64_t utc = psip::event_start_utc_seconds(probe);
    std::uint32_t fraction = local.nanosecond;
    if (fraction >= 1'000'000'000) fraction -= 1'000'000'000;  // a leap second counts as the next
    return lab_utc_time_text(utc, fraction);
}

}  // namespace tolvane
