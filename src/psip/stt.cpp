// System Time Table.
#include "config/local_datetime.h"
#include "platform/clock.h"
#include "psip/byte_writer.h"
#include "psip/system_tables.h"

namespace tolvane::psip {
namespace {

// 1980-01-06 00:00:00 UTC as a Unix second.
constexpr std::int64_t kGpsEpochUnixSeconds = 315964800;

}  // namespace

std::int64_t current_unix_second() {
    const std::int64_t ns = platform::now_unix_ns();
    std::int64_t s = ns / 1'000'000'000;
    if (ns % 1'000'000'000 < 0) s -= 1;  // floor before 1970
    return s;
}

std::uint32_t utc_to_gps_seconds(std::int64_t unix_seconds) {
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(unix_seconds - kGpsEpochUnixSeconds + GPS_UTC_OFFSET_SECONDS));
}

std::uint16_t stt_daylight_saving(std::int64_t unix_seconds) {
    unsigned status = platform::daylight_saving_in_effect(unix_seconds) ? 1 : 0;
    unsigned day = 0;
    unsigned hour = 0;
    // A month never spans more than 31 days, so a change further off is never signalled.
    const auto change = platform::next_utc_offset_change(unix_seconds, 32 * 86400);
    if (change && platform::daylight_saving_in_effect(*change) !=
                      platform::daylight_saving_in_effect(*change - 1)) {
        // The local wall time at which the change happens, read on the clock before it
        // (02:00 for both changes in the United States).
        const platform::CivilTime before = platform::local_time_of(*change - 1);
        const LocalDateTime at = from_naive_seconds(*change + before.utc_offset_seconds);
        // "Less than a month away": before the same local date and time next month (the
        // day cut to that month's length).
        const platform::CivilTime now = platform::local_time_of(unix_seconds);
        const int next_month = now.month == 12 ? 1 : now.month + 1;
        const int next_year = now.month == 12 ? now.year + 1 : now.year;
        const int next_day = now.day < days_in_month(next_year, next_month) ? now.day
                                                                           : days_in_month(next_year, next_month);
        const std::int64_t limit = days_from_civil(next_year, next_month, next_day) * 86400 +
                                   now.hour * 3600 + now.minute * 60 + now.second;
        if (naive_seconds(at) < limit) {
            day = at.day;
            hour = at.hour;
        }
    }
    return static_cast<std::uint16_t>((status << 15) | 0x6000 | ((day & 0x1F) << 8) | (hour & 0xFF));
}

Bytes detail::stt_payload(std::int64_t unix_seconds) {
    Bytes payload;
    payload.reserve(10);
    put_u8(payload, 0x00);  // protocol_version
    put_u32(payload, utc_to_gps_seconds(unix_seconds));
    put_u8(payload, GPS_UTC_OFFSET_SECONDS);
    // daylight_saving: DS_status, reserved 11, DS_day_of_month, DS_hour.
    put_u16(payload, stt_daylight_saving(unix_seconds));
    put_u16(payload, 0xF000);  // reserved, descriptors_length 0
    return payload;
}

Bytes build_stt_section(std::int64_t unix_seconds) {
    return wrap_psip_section(0xCD, 0x0000, detail::stt_payload(unix_seconds));
}

Bytes build_stt_section() { return build_stt_section(current_unix_second()); }

Bytes build_stt_packets(std::int64_t unix_seconds) {
    ContinuityMap counters;
    Bytes stream;
    packetize_section(PSIP_BASE_PID, build_stt_section(unix_seconds), counters, stream);
    return stream;
}

Bytes build_stt_packets() { return build_stt_packets(current_unix_second()); }

}  // namespace tolvane::psip
