/*
 * Maps output routes, PSIP settings and guide sources to and from JSON objects. Each reader hands
 * json::read_record a static table of fields. A field holds its key, whether it is required, and a
 * captureless lambda that reads one member. Each writer emits every member in the table's order,
 * so a written record reads back equal under the defaulted operator==. The route and PSIP readers
 * reset their target first, so absent optional keys take the struct's member defaults. A route's
 * psip object is read by nesting read_psip_settings inside the route's table.
 */
#include "config/output_route.h"

#include "config/json_reader.h"
#include "config/json_writer.h"

namespace tolvane {

// This differs from a value-initialized PsipSettings only in send_stt and send_tvct, which are
// false here and true there. OutputRoute's member initializer calls this function, so a route read
// without a psip key keeps both flags off.
PsipSettings default_psip_settings() {
    PsipSettings s;
    s.tsid = 1;
    s.stt_interval_ms = 1000;
    s.eit_start_pid = 0x1D00;
    s.eit_count = 4;
    s.ett_enabled = true;
    s.ett_start_pid = 0x1E00;
    s.send_stt = false;
    s.send_mgt = true;
    s.send_tvct = false;
    s.send_eit = true;
    return s;
}

std::optional<OutputRoute> copy_output_route(const OutputRoute* route) {
    if (route == nullptr) return std::nullopt;
    return *route;  // every member is a value type: a deep copy
}

// The key argument is both the stringized JSON key and the member name, so renaming a member
// changes the key stored on disk. The how argument names the Reader method called on that member.
#define FIELD(T, key, required, how) \
    json::Field<T> { #key, required, [](json::Reader& r, T& v) { return r.how(v.key); } }

bool read_psip_settings(json::Reader& reader, PsipSettings& out) {
    // A present object reads its absent send_ flags as true, whatever `out` held.
    out = PsipSettings{};
    // The table is built once, on the first call. For example, an object holding only the six
    // required keys reads back with all four send_ flags true. A route with no psip object at all
    // keeps send_stt and send_tvct false from default_psip_settings.
    static const json::Field<PsipSettings> fields[] = {
        FIELD(PsipSettings, tsid, true, read_u16),
        FIELD(PsipSettings, stt_interval_ms, true, read_u32),
        FIELD(PsipSettings, eit_start_pid, true, read_u16),
        FIELD(PsipSettings, eit_count, true, read_u8),
        FIELD(PsipSettings, ett_enabled, true, read_bool),
        FIELD(PsipSettings, ett_start_pid, true, read_u16),
        FIELD(PsipSettings, send_stt, false, read_bool),
        FIELD(PsipSettings, send_mgt, false, read_bool),
        FIELD(PsipSettings, send_tvct, false, read_bool),
        FIELD(PsipSettings, send_eit, false, read_bool),
    };
    return json::read_record(reader, "PsipSettings", fields, out);
}

// All four send_ flags are written even when they are false. A saved send_stt of false therefore
// reads back as false, not as the true default of an absent key.
void write_psip_settings(json::Writer& w, const PsipSettings& s) {
    w.begin_object();
    w.key("tsid"); w.unsigned_integer(s.tsid);
    w.key("stt_interval_ms"); w.unsigned_integer(s.stt_interval_ms);
    w.key("eit_start_pid"); w.unsigned_integer(s.eit_start_pid);
    w.key("eit_count"); w.unsigned_integer(s.eit_count);
    w.key("ett_enabled"); w.boolean(s.ett_enabled);
    w.key("ett_start_pid"); w.unsigned_integer(s.ett_start_pid);
    w.key("send_stt"); w.boolean(s.send_stt);
    w.key("send_mgt"); w.boolean(s.send_mgt);
    w.key("send_tvct"); w.boolean(s.send_tvct);
    w.key("send_eit"); w.boolean(s.send_eit);
    w.end_object();
}

bool read_output_route(json::Reader& reader, OutputRoute& out) {
    // A route without a psip key carries the built-in settings (STT and TVCT off).
    out = OutputRoute{};
    // The psip entry is written out by hand because its value is a nested object.
    // read_psip_settings reads it and resets v.psip before filling it.
    static const json::Field<OutputRoute> fields[] = {
        FIELD(OutputRoute, name, true, read_string),
        FIELD(OutputRoute, protocol, true, read_string),
        FIELD(OutputRoute, enabled, true, read_bool),
        FIELD(OutputRoute, auto_start, false, read_bool),
        FIELD(OutputRoute, auto_restart, false, read_bool),
        FIELD(OutputRoute, destination, true, read_string),
        FIELD(OutputRoute, port, true, read_u16),
        FIELD(OutputRoute, network_interface, true, read_string),
        FIELD(OutputRoute, source_port, true, read_u16),
        FIELD(OutputRoute, ttl, true, read_u32),
        FIELD(OutputRoute, bitrate_kbps, true, read_u32),
        FIELD(OutputRoute, packets_per_datagram, true, read_u8),
        FIELD(OutputRoute, rtp_payload_type, true, read_u8),
        FIELD(OutputRoute, rtp_ssrc, true, read_u32),
        FIELD(OutputRoute, remote_path, true, read_string),
        FIELD(OutputRoute, username, true, read_string),
        FIELD(OutputRoute, transmit_a110, true, read_bool),
        FIELD(OutputRoute, eas_passthrough, true, read_bool),
        FIELD(OutputRoute, include_psi_test_wrapper, false, read_bool),
        FIELD(OutputRoute, channel_name, false, read_string),
        FIELD(OutputRoute, guide_channel, false, read_string),
        {"psip", false, [](json::Reader& r, OutputRoute& v) { return read_psip_settings(r, v.psip); }},
    };
    return json::read_record(reader, "OutputRoute", fields, out);
}

// The optional keys are written as well, so reading the text back applies no default and yields an
// equal route.
void write_output_route(json::Writer& w, const OutputRoute& r) {
    w.begin_object();
    w.key("name"); w.string(r.name);
    w.key("protocol"); w.string(r.protocol);
    w.key("enabled"); w.boolean(r.enabled);
    w.key("auto_start"); w.boolean(r.auto_start);
    w.key("auto_restart"); w.boolean(r.auto_restart);
    w.key("destination"); w.string(r.destination);
    w.key("port"); w.unsigned_integer(r.port);
    w.key("network_interface"); w.string(r.network_interface);
    w.key("source_port"); w.unsigned_integer(r.source_port);
    w.key("ttl"); w.unsigned_integer(r.ttl);
    w.key("bitrate_kbps"); w.unsigned_integer(r.bitrate_kbps);
    w.key("packets_per_datagram"); w.unsigned_integer(r.packets_per_datagram);
    w.key("rtp_payload_type"); w.unsigned_integer(r.rtp_payload_type);
    w.key("rtp_ssrc"); w.unsigned_integer(r.rtp_ssrc);
    w.key("remote_path"); w.string(r.remote_path);
    w.key("username"); w.string(r.username);
    w.key("transmit_a110"); w.boolean(r.transmit_a110);
    w.key("eas_passthrough"); w.boolean(r.eas_passthrough);
    w.key("include_psi_test_wrapper"); w.boolean(r.include_psi_test_wrapper);
    w.key("channel_name"); w.string(r.channel_name);
    w.key("guide_channel"); w.string(r.guide_channel);
    w.key("psip"); write_psip_settings(w, r.psip);
    w.end_object();
}

// Unlike the other readers, this one does not reset out first. Every key in its table is required,
// so no member relies on a default.
bool read_guide_source(json::Reader& reader, GuideSource& out) {
    static const json::Field<GuideSource> fields[] = {
        FIELD(GuideSource, name, true, read_string),
        FIELD(GuideSource, source_type, true, read_string),
        FIELD(GuideSource, enabled, true, read_bool),
        FIELD(GuideSource, host, true, read_string),
        FIELD(GuideSource, port, true, read_u16),
        FIELD(GuideSource, path, true, read_string),
        FIELD(GuideSource, username, true, read_string),
        FIELD(GuideSource, days_ahead, true, read_u16),
        FIELD(GuideSource, interval_minutes, true, read_u32),
    };
    return json::read_record(reader, "GuideSource", fields, out);
}

// This is the counterpart of read_guide_source: all nine members are written, in the reader's
// order.
void write_guide_source(json::Writer& w, const GuideSource& s) {
    w.begin_object();
    w.key("name"); w.string(s.name);
    w.key("source_type"); w.string(s.source_type);
    w.key("enabled"); w.boolean(s.enabled);
    w.key("host"); w.string(s.host);
    w.key("port"); w.unsigned_integer(s.port);
    w.key("path"); w.string(s.path);
    w.key("username"); w.string(s.username);
    w.key("days_ahead"); w.unsigned_integer(s.days_ahead);
    w.key("interval_minutes"); w.unsigned_integer(s.interval_minutes);
    w.end_object();
}

#undef FIELD

}  // namespace tolvane
