// System Time Table.
#include "platform/clock.h"
#include "psip/byte_writer.h"
#include "psip/system_tables.h"

namespace tolvane::psip {
namespace {

// 1980-01-06 00:00:00 UTC as a Unix second.
constexpr std::int64_t kGpsEpochUnixSeconds = 315964800;

std::int64_t current_unix_second() {
    const std::int64_t ns = platform::now_unix_ns();
    std::int64_t s = ns / 1'000'000'000;
    if (ns % 1'000'000'000 < 0) s -= 1;  // floor before 1970
    return s;
}

}  // namespace

std::uint32_t utc_to_gps_seconds(std::int64_t unix_seconds) {
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(unix_seconds - kGpsEpochUnixSeconds + GPS_UTC_OFFSET_SECONDS));
}

Bytes build_stt_section(std::int64_t unix_seconds) {
    using namespace detail;
    Bytes payload;
    payload.reserve(10);
    put_u8(payload, 0x00);  // protocol_version
    put_u32(payload, utc_to_gps_seconds(unix_seconds));
    put_u8(payload, GPS_UTC_OFFSET_SECONDS);
    // daylight_saving: DS_status 0, reserved 11, day 0, hour 0 - whatever the local zone does.
    put_u16(payload, 0x6000);
    put_u16(payload, 0xF000);  // reserved, descriptors_length 0
    return wrap_psip_section(0xCD, 0x0000, payload);
}

Bytes build_stt_section() { return build_stt_section(current_unix_second()); }

Bytes build_stt_packets() {
    ContinuityMap counters;
    Bytes stream;
    packetize_section(PSIP_BASE_PID, build_stt_section(), counters, stream);
    return stream;
}

}  // namespace tolvane::psip
