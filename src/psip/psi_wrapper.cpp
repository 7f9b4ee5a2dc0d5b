// PAT and PMT of the local test wrapper, so that analyzers can find the programs.
#include "psip/byte_writer.h"
#include "psip/system_tables.h"

namespace tolvane::psip {

// Only the program loop: one program_number and PMT PID per enabled channel, in channel order.
// Disabled channels are left out entirely.
Bytes detail::pat_payload(const std::vector<ChannelProfile>& channels) {
    Bytes payload;
    for (const ChannelProfile& c : channels) {
        if (!c.enabled) continue;
        put_u16(payload, c.program_number);
        put_pid(payload, c.pmt_pid);
    }
    return payload;
}

Bytes build_pat_section(const PsipSettings& settings, const std::vector<ChannelProfile>& channels) {
    // The transport stream id from the settings is the PAT's extension.
    return wrap_psip_section(0x00, settings.tsid, detail::pat_payload(channels));
}

// Starts with the PCR PID and empty program info. Each pair from elementary_streams then becomes
// one stream entry without descriptors.
Bytes detail::pmt_payload(const ChannelProfile& channel) {
    Bytes payload;
    put_pid(payload, channel.pcr_pid);
    put_u16(payload, 0xF000);  // program_info_length 0
    for (const auto& [stream_type, pid] : elementary_streams(channel)) {
        put_u8(payload, stream_type);
        put_pid(payload, pid);
        put_u16(payload, 0xF000);  // ES_info_length 0
    }
    return payload;
}

Bytes build_pmt_section(const ChannelProfile& channel) {
    // program_number is the extension, which ties this PMT to its entry in the PAT.
    return wrap_psip_section(0x02, channel.program_number, detail::pmt_payload(channel));
}

}  // namespace tolvane::psip
