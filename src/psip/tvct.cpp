// Terrestrial Virtual Channel Table with one service location descriptor per channel.
#include "config/text.h"
#include "psip/byte_writer.h"
#include "psip/system_tables.h"
#include "psip/text_encoding.h"

namespace tolvane::psip {
namespace {

Bytes service_location_descriptor(const ChannelProfile& channel) {
    using namespace detail;
    const auto streams = elementary_streams(channel);
    Bytes d;
    put_u8(d, 0xA1);
    // Each stream entry is 6 bytes (type, PID, language) and the fixed part is 3 (PCR PID, count),
    // which assumes put_pid writes two bytes and put_language_eng three. Video plus audio gives a
    // length of 15.
    put_u8(d, 3 + 6 * streams.size());  // descriptor_length = D - 2
    put_pid(d, channel.pcr_pid);
    put_u8(d, streams.size());
    for (const auto& [stream_type, pid] : streams) {
        put_u8(d, stream_type);
        put_pid(d, pid);
        put_language_eng(d);
    }
    return d;
}

}  // namespace

std::vector<ChannelProfile> enabled_channels(const std::vector<ChannelProfile>& channels) {
    std::vector<ChannelProfile> out;
    for (const ChannelProfile& c : channels)
        if (c.enabled) out.push_back(c);
    return out;
}

std::vector<std::pair<std::uint8_t, std::uint16_t>> elementary_streams(const ChannelProfile& channel) {
    std::vector<std::pair<std::uint8_t, std::uint16_t>> out;
    // Video always comes before audio. A PID of 0 leaves that stream out.
    if (channel.video_pid != 0) out.emplace_back(channel.video_stream_type, channel.video_pid);
    if (channel.audio_pid != 0) out.emplace_back(channel.audio_stream_type, channel.audio_pid);
    return out;
}

std::vector<std::uint16_t> short_name_utf16(const ChannelProfile& channel) {
    const std::string_view trimmed = trim_white_space(channel.broadcast_name);
    std::vector<std::uint16_t> units = detail::utf16_units(trimmed.empty() ? std::string_view(channel.name) : trimmed);
    units.resize(7, 0);  // cut to seven units (a surrogate pair may be split) or pad with 0
    return units;
}

Bytes detail::tvct_payload(const PsipSettings& settings, const std::vector<ChannelProfile>& channels) {
    Bytes payload;
    put_u8(payload, 0x00);  // protocol_version
    // Enabled channels are counted first because the count is written ahead of the channel
    // entries.
    unsigned count = 0;
    for (const ChannelProfile& c : channels)
        if (c.enabled) ++count;
    put_u8(payload, count);  // num_channels_in_section, low 8 bits
    for (const ChannelProfile& c : channels) {
        if (!c.enabled) continue;
        for (std::uint16_t unit : short_name_utf16(c)) put_u16(payload, unit);
        // major_channel_number (10 bits) and minor_channel_number (10 bits) follow four reserved 1
        // bits. Major 7 with minor 1 gives 0xF0, 0x1C, 0x01.
        put_u8(payload, 0xF0 | (c.major >> 6));
        put_u8(payload, ((c.major & 0x3F) << 2) | ((c.minor >> 8) & 0x03));
        put_u8(payload, c.minor & 0xFF);
        put_u8(payload, 0x04);  // modulation_mode
        put_u32(payload, 0);    // carrier_frequency
        put_u16(payload, settings.tsid);
        put_u16(payload, c.program_number);
        // ETM_location 00, not access controlled, not hidden, reserved 11, guide not
        // hidden, then the first of three reserved 1 bits.
        put_u8(payload, 0x0D);
        put_u8(payload, 0xC0 | c.service_type);  // two reserved 1 bits, service_type
        put_u16(payload, c.source_id);
        const Bytes descriptor = service_location_descriptor(c);
        // Six reserved 1 bits, then a 10-bit descriptors_length.
        put_u16(payload, 0xFC00 | (descriptor.size() & 0x3FF));
        payload.insert(payload.end(), descriptor.begin(), descriptor.end());
    }
    put_u16(payload, 0xFC00);  // reserved, additional_descriptors_length 0
    return payload;
}

// The TSID is placed as the table_id_extension.
Bytes build_tvct_section(const PsipSettings& settings, const std::vector<ChannelProfile>& channels) {
    return wrap_psip_section(0xC8, settings.tsid, detail::tvct_payload(settings, channels));
}

}  // namespace tolvane::psip
