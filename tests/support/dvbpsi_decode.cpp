/*
 * Decodes transport streams with libdvbpsi and turns each delivered table into the plain structs
 * of the header. decode_with_dvbpsi splits the stream into sections per PID and decodes every PAT
 * section first, so that their PMT PIDs are known. It then feeds each other section to a fresh
 * decoder: either a PMT decoder or the table demultiplexer, whose on_new_subtable attaches the
 * ATSC decoders. decode_capture_with_dvbpsi instead keeps one decoder per PID for the whole
 * capture and tracks section assembly itself. Every callback reaches the shared DecodedStream
 * through a Context, which is passed as the callback data and also set as the handle's p_sys.
 */
#include "support/dvbpsi_decode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

extern "C" {
#include <stdbool.h>
#include <stdint.h>
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/atsc_stt.h>
#include <dvbpsi/atsc_mgt.h>
#include <dvbpsi/atsc_vct.h>
#include <dvbpsi/atsc_eit.h>
#include <dvbpsi/atsc_ett.h>
#include <dvbpsi/dr_a1.h>
}

namespace tolvane::testing {
namespace {

// Size of every transport stream packet; both decoders step through the input in strides of this
// and never look at a trailing partial packet.
constexpr std::size_t kPacket = 188;

// printf-style helper for the error strings; vsnprintf cuts anything past 511 characters and still
// terminates the buffer, so an overlong message is shortened rather than overflowing.
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// The text of a one-string, one-segment, uncompressed multiple string structure.
std::string mss_text(const std::uint8_t* data, std::size_t length, std::vector<std::string>& errors) {
    // Byte 0 is the number of strings, bytes 4 and 5 the segment count and compression type, and
    // byte 7 the segment's byte count; anything but one string, one segment and no compression is
    // an error with empty text.
    if (length < 8 || data[0] != 1 || data[4] != 1 || data[5] != 0) {
        errors.push_back("unexpected multiple string structure");
        return {};
    }
    const std::size_t n = data[7];
    // Example: an 11-byte field with data[7] == 3 holds its text in bytes 8 to 10, while data[7]
    // == 4 would need 12 bytes and is rejected.
    if (8 + n > length) {
        errors.push_back("multiple string structure longer than its field");
        return {};
    }
    return std::string(reinterpret_cast<const char*>(data + 8), n);
}

// Per-decoder state shared by the libdvbpsi callbacks: the stream that receives tables and errors,
// and the PID the decoder is fed, used in messages and copied into PMT, EIT and ETT records.
struct Context {
    DecodedStream* out = nullptr;
    std::uint16_t pid = 0;
};

// Message hook given to dvbpsi_new; only error-level messages are kept, and the PID comes from the
// Context in p_sys, so p_sys must be set before any packet is pushed.
void on_message(dvbpsi_t* handle, const dvbpsi_msg_level_t level, const char* msg) {
    auto* ctx = static_cast<Context*>(handle->p_sys);
    if (level == DVBPSI_MSG_ERROR)
        ctx->out->errors.push_back(format("PID 0x%04X: libdvbpsi: %s", ctx->pid, msg));
}

// Each table callback copies the fields the tests compare, appends the record, and then deletes
// the table it was handed.
void on_pat(void* data, dvbpsi_pat_t* pat) {
    auto* ctx = static_cast<Context*>(data);
    DecodedPat d;
    d.tsid = pat->i_ts_id;
    for (auto* p = pat->p_first_program; p; p = p->p_next) d.programs.emplace_back(p->i_number, p->i_pid);
    ctx->out->pats.push_back(d);
    dvbpsi_pat_delete(pat);
}

void on_pmt(void* data, dvbpsi_pmt_t* pmt) {
    auto* ctx = static_cast<Context*>(data);
    DecodedPmt d;
    d.pid = ctx->pid;
    d.program_number = pmt->i_program_number;
    d.pcr_pid = pmt->i_pcr_pid;
    // Each elementary stream becomes a (stream_type, PID) pair, kept in the table's order.
    for (auto* es = pmt->p_first_es; es; es = es->p_next) d.streams.emplace_back(es->i_type, es->i_pid);
    ctx->out->pmts.push_back(d);
    dvbpsi_pmt_delete(pmt);
}

void on_stt(void* data, dvbpsi_atsc_stt_t* stt) {
    auto* ctx = static_cast<Context*>(data);
    DecodedStt d;
    d.version = stt->i_version;
    d.system_time = stt->i_system_time;
    d.gps_utc_offset = stt->i_gps_utc_offset;
    d.daylight_savings = stt->i_daylight_savings;
    ctx->out->stts.push_back(d);
    dvbpsi_atsc_DeleteSTT(stt);
}

void on_mgt(void* data, dvbpsi_atsc_mgt_t* mgt) {
    auto* ctx = static_cast<Context*>(data);
    DecodedMgt d;
    d.version = mgt->i_version;
    for (auto* t = mgt->p_first_table; t; t = t->p_next)
        d.tables.push_back({t->i_table_type, t->i_table_type_pid, t->i_table_type_version, t->i_number_bytes});
    ctx->out->mgts.push_back(d);
    dvbpsi_atsc_DeleteMGT(mgt);
}

void on_vct(void* data, dvbpsi_atsc_vct_t* vct) {
    auto* ctx = static_cast<Context*>(data);
    DecodedVct d;
    // For a VCT the table extension field carries the transport stream id.
    d.tsid = vct->i_extension;
    d.version = vct->i_version;
    d.cable = vct->b_cable_vct;
    for (auto* c = vct->p_first_channel; c; c = c->p_next) {
        DecodedVctChannel ch;
        // short_name is 14 bytes read as seven big-endian UTF-16 units: bytes 0x00 0x4B give u'K',
        // and zero units are kept rather than trimmed.
        for (int i = 0; i < 7; ++i)
            ch.short_name.push_back(static_cast<char16_t>((c->i_short_name[2 * i] << 8) | c->i_short_name[2 * i + 1]));
        ch.major = c->i_major_number;
        ch.minor = c->i_minor_number;
        ch.modulation = c->i_modulation;
        ch.carrier_frequency = c->i_carrier_freq;
        ch.channel_tsid = c->i_channel_tsid;
        ch.program_number = c->i_program_number;
        ch.etm_location = c->i_etm_location;
        ch.access_controlled = c->b_access_controlled;
        ch.hidden = c->b_hidden;
        ch.hide_guide = c->b_hide_guide;
        ch.service_type = c->i_service_type;
        ch.source_id = c->i_source_id;
        for (auto* desc = c->p_first_descriptor; desc; desc = desc->p_next) {
            // Only the service location descriptor is decoded and the others are skipped; a second
            // one on the same channel appends its elements and overwrites pcr_pid.
            if (desc->i_tag != 0xA1) continue;
            dvbpsi_service_location_dr_t* sl = dvbpsi_DecodeServiceLocationDr(desc);
            if (!sl) {
                ctx->out->errors.push_back("service location descriptor not decodable");
                continue;
            }
            ch.has_service_location = true;
            ch.pcr_pid = sl->i_pcr_pid;
            // Each element's three-byte language code is copied as exactly three characters.
            for (int i = 0; i < sl->i_number_elements; ++i)
                ch.elements.push_back({sl->elements[i].i_stream_type, sl->elements[i].i_elementary_pid,
                                       std::string(sl->elements[i].i_iso_639_code, 3)});
        }
        d.channels.push_back(ch);
    }
    ctx->out->tvcts.push_back(d);
    dvbpsi_atsc_DeleteVCT(vct);
}

void on_eit(void* data, dvbpsi_atsc_eit_t* eit) {
    auto* ctx = static_cast<Context*>(data);
    DecodedEit d;
    d.pid = ctx->pid;
    d.source_id = eit->i_source_id;
    d.version = eit->i_version;
    for (auto* e = eit->p_first_event; e; e = e->p_next) {
        DecodedEitEvent ev;
        ev.event_id = e->i_event_id;
        ev.start_time = e->i_start_time;
        ev.etm_location = e->i_etm_location;
        ev.length_seconds = e->i_length_seconds;
        // A title that is not a single uncompressed segment comes back empty and adds an error.
        ev.title = mss_text(e->i_title, e->i_title_length, ctx->out->errors);
        d.events.push_back(ev);
    }
    ctx->out->eits.push_back(d);
    dvbpsi_atsc_DeleteEIT(eit);
}

void on_ett(void* data, dvbpsi_atsc_ett_t* ett) {
    auto* ctx = static_cast<Context*>(data);
    DecodedEtt d;
    d.pid = ctx->pid;
    d.extension = ett->i_extension;
    d.version = ett->i_version;
    d.etm_id = ett->i_etm_id;
    d.text = mss_text(ett->p_etm_data, ett->i_etm_length, ctx->out->errors);
    ctx->out->etts.push_back(d);
    dvbpsi_atsc_DeleteETT(ett);
}

// Called by the table demultiplexer when a (table_id, extension) pair first appears on this
// handle; it attaches the matching ATSC decoder so the section can be decoded. An unknown table_id
// gets an error and no decoder, so that section adds nothing to the decoded count.
void on_new_subtable(dvbpsi_t* handle, uint8_t table_id, uint16_t extension, void* data) {
    auto* ctx = static_cast<Context*>(data);
    bool attached = false;
    switch (table_id) {
        case 0xCD: attached = dvbpsi_atsc_AttachSTT(handle, table_id, extension, on_stt, ctx); break;
        case 0xC7: attached = dvbpsi_atsc_AttachMGT(handle, table_id, extension, on_mgt, ctx); break;
        case 0xC8: attached = dvbpsi_atsc_AttachVCT(handle, table_id, extension, on_vct, ctx); break;
        case 0xCB: attached = dvbpsi_atsc_AttachEIT(handle, table_id, extension, on_eit, ctx); break;
        case 0xCC: attached = dvbpsi_atsc_AttachETT(handle, table_id, extension, on_ett, ctx); break;
        default:
            ctx->out->errors.push_back(format("PID 0x%04X: unexpected table_id 0x%02X", ctx->pid, table_id));
            return;
    }
    if (!attached)
        ctx->out->errors.push_back(format("PID 0x%04X: could not attach a decoder for 0x%02X", ctx->pid, table_id));
}

// Which decoder a handle gets: a PAT decoder, a PMT decoder for one program number, or the
// demultiplexer with the ATSC decoders.
enum class Kind { Pat, Pmt, Psip };

// Decodes one section's packets with a decoder of its own.
void decode_section(Kind kind, std::uint16_t pid, std::uint16_t program_number,
                    const std::vector<const std::uint8_t*>& packets, DecodedStream& out) {
    // ctx lives in this stack frame and the handle is deleted before returning, so the pointer the
    // callbacks hold stays valid for the handle's whole life.
    Context ctx;
    ctx.out = &out;
    ctx.pid = pid;
    // Counting before decoding lets the end check that this one section delivered exactly one
    // table; zero means no decoder produced a table from it, for example one libdvbpsi rejected or
    // one whose table_id had no decoder.
    const std::size_t before = out.decoded_count();
    dvbpsi_t* handle = dvbpsi_new(&on_message, DVBPSI_MSG_ERROR);
    handle->p_sys = &ctx;
    bool attached = false;
    if (kind == Kind::Pat) attached = dvbpsi_pat_attach(handle, on_pat, &ctx);
    else if (kind == Kind::Pmt) attached = dvbpsi_pmt_attach(handle, program_number, on_pmt, &ctx);
    else attached = dvbpsi_AttachDemux(handle, on_new_subtable, &ctx);
    if (!attached) {
        out.errors.push_back(format("PID 0x%04X: could not attach a decoder", pid));
        dvbpsi_delete(handle);
        return;
    }
    for (const std::uint8_t* packet : packets) {
        // dvbpsi_packet_push takes a mutable packet, so each packet is copied out of the read-only
        // input first.
        std::uint8_t copy[kPacket];
        std::copy(packet, packet + kPacket, copy);
        dvbpsi_packet_push(handle, copy);
    }
    // The detach call must match the kind that was attached, and it comes before dvbpsi_delete.
    if (kind == Kind::Pat) dvbpsi_pat_detach(handle);
    else if (kind == Kind::Pmt) dvbpsi_pmt_detach(handle);
    else dvbpsi_DetachDemux(handle);
    dvbpsi_delete(handle);
    if (out.decoded_count() != before + 1)
        out.errors.push_back(format("PID 0x%04X: a section gave %zu decoded tables instead of 1", pid,
                                    out.decoded_count() - before));
}

}  // namespace

// The stream is read only in whole 188-byte strides, so a short tail is reported once and then
// ignored.
DecodedStream decode_with_dvbpsi(std::span<const std::uint8_t> ts) {
    DecodedStream out;
    if (ts.size() % kPacket != 0) out.errors.push_back("stream is not a whole number of packets");

    // Split the stream into sections per PID (a section starts at a packet with
    // payload_unit_start_indicator) and check each PID's continuity counters.
    struct Section {
        std::uint16_t pid;
        std::vector<const std::uint8_t*> packets;
    };
    std::vector<Section> sections;
    // Maps each PID to the index of its current section; an index is stored rather than a
    // reference because sections grows and may reallocate.
    std::map<std::uint16_t, std::size_t> open_section;
    // Last continuity counter per PID; the first packet of a PID has nothing to compare with and
    // is never reported.
    std::map<std::uint16_t, int> last_counter;
    for (std::size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const std::uint8_t* p = ts.data() + at;
        if (p[0] != 0x47) {
            out.errors.push_back(format("packet %zu has no sync byte", at / kPacket));
            continue;
        }
        // The PID is the low 5 bits of byte 1 followed by byte 2: bytes 0x41 0x00 give PID 0x0100,
        // the 0x40 bit in byte 1 being payload_unit_start_indicator.
        const std::uint16_t pid = static_cast<std::uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
        const int counter = p[3] & 0x0F;
        auto last = last_counter.find(pid);
        // The counter is 4 bits and wraps, so after 15 the next must be 0 because (15 + 1) % 16 ==
        // 0. A break is only reported: the packet is still used and becomes the new reference.
        if (last != last_counter.end() && counter != (last->second + 1) % 16)
            out.errors.push_back(format("PID 0x%04X: continuity counter %d after %d", pid, counter, last->second));
        last_counter[pid] = counter;
        // A start indicator opens a new section on this PID, and the following packets of the PID
        // join it until the next start.
        if (p[1] & 0x40) {
            open_section[pid] = sections.size();
            sections.push_back({pid, {}});
        }
        auto open = open_section.find(pid);
        if (open == open_section.end()) {
            out.errors.push_back(format("PID 0x%04X: packet before any section start", pid));
            continue;
        }
        sections[open->second].packets.push_back(p);
    }
    out.section_count = sections.size();

    // PATs first, so that their PMT PIDs are known.
    for (const Section& s : sections)
        if (s.pid == 0x0000) decode_section(Kind::Pat, s.pid, 0, s.packets, out);
    // Maps each PMT PID to its program number from every decoded PAT; a PID listed by several PATs
    // keeps the number from the last one.
    std::map<std::uint16_t, std::uint16_t> pmt_programs;
    for (const DecodedPat& pat : out.pats)
        for (const auto& [number, pid] : pat.programs) pmt_programs[pid] = number;
    for (const Section& s : sections) {
        if (s.pid == 0x0000) continue;
        const auto pmt = pmt_programs.find(s.pid);
        if (pmt != pmt_programs.end()) decode_section(Kind::Pmt, s.pid, pmt->second, s.packets, out);
        else decode_section(Kind::Psip, s.pid, 0, s.packets, out);
    }
    return out;
}

// Unlike decode_with_dvbpsi, packets are pushed in stream order into one long-lived decoder per
// PID, so repeats of an unchanged version are delivered once, and whether each section arrived
// whole is tracked separately in assembly.
DecodedCapture decode_capture_with_dvbpsi(std::span<const std::uint8_t> ts) {
    DecodedCapture out;
    struct PidDecoder {
        Context ctx;
        dvbpsi_t* handle = nullptr;
        Kind kind = Kind::Psip;
    };
    // A std::map keeps each PidDecoder at a fixed address, which matters because the handle's
    // p_sys and callback data point at its ctx.
    std::map<std::uint16_t, PidDecoder> decoders;
    // Receiver-style assembly state for one PID: whether a section is open, its table_id, the
    // bytes it needs including the 3-byte header, and the bytes seen so far.
    struct Assembly {
        bool open = false;
        std::uint8_t table_id = 0;
        std::size_t need = 0;
        std::size_t have = 0;
    };
    std::map<std::uint16_t, Assembly> assembly;
    std::map<std::uint16_t, int> last_counter;

    // Creates a PID's decoder on its first packet and reuses it afterwards, so the kind is fixed
    // then: a PID counts as a PMT only if a PAT decoded before that first packet lists it;
    // otherwise it goes to the demultiplexer.
    const auto decoder_for = [&](std::uint16_t pid) -> PidDecoder& {
        auto it = decoders.find(pid);
        if (it != decoders.end()) return it->second;
        PidDecoder& d = decoders[pid];
        d.ctx.out = &out.tables;
        d.ctx.pid = pid;
        d.handle = dvbpsi_new(&on_message, DVBPSI_MSG_ERROR);
        d.handle->p_sys = &d.ctx;
        // Stays 0 when no decoded PAT lists this PID, which selects the demultiplexer below.
        std::uint16_t program = 0;
        for (const DecodedPat& pat : out.tables.pats)
            for (const auto& [number, pmt_pid] : pat.programs)
                if (pmt_pid == pid) program = number;
        bool attached = false;
        if (pid == 0x0000) {
            d.kind = Kind::Pat;
            attached = dvbpsi_pat_attach(d.handle, on_pat, &d.ctx);
        } else if (program != 0) {
            d.kind = Kind::Pmt;
            attached = dvbpsi_pmt_attach(d.handle, program, on_pmt, &d.ctx);
        } else {
            attached = dvbpsi_AttachDemux(d.handle, on_new_subtable, &d.ctx);
        }
        if (!attached) out.tables.errors.push_back(format("PID 0x%04X: could not attach a decoder", pid));
        return d;
    };

    for (std::size_t at = 0; at + kPacket <= ts.size(); at += kPacket) {
        const std::uint8_t* p = ts.data() + at;
        if (p[0] != 0x47) {
            out.tables.errors.push_back(format("packet %zu has no sync byte", at / kPacket));
            continue;
        }
        const std::uint16_t pid = static_cast<std::uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
        const int counter = p[3] & 0x0F;
        auto last = last_counter.find(pid);
        if (last != last_counter.end() && counter != (last->second + 1) % 16)
            out.continuity_errors.push_back(
                format("PID 0x%04X: continuity counter %d after %d at packet %zu", pid, counter, last->second, at / kPacket));
        last_counter[pid] = counter;

        // Section assembly as a receiver does it, one section at a time per PID.
        std::size_t offset = 4;
        // Adaptation field control bit 0x20 means byte 4 is the adaptation field length, so with a
        // length of 7 the payload starts at 4 + 1 + 7 = 12.
        if (p[3] & 0x20) offset += 1 + p[4];
        Assembly& a = assembly[pid];
        // A payload that starts a section ends any section still open on this PID, which is
        // recorded as cut together with how many of its bytes had arrived.
        if (offset < kPacket && (p[1] & 0x40)) {
            if (a.open)
                out.cut_sections.push_back(format("PID 0x%04X: section 0x%02X cut after %zu of %zu bytes at packet %zu",
                                                  pid, a.table_id, a.have, a.need, at / kPacket));
            // The pointer field at offset counts the bytes before the new section: offset 4 with
            // pointer 0 gives start 5 and have = 183.
            const std::size_t start = offset + 1 + p[offset];
            a.open = false;
            // If the three header bytes would run past the packet, no section is opened.
            if (start + 3 <= kPacket) {
                a.table_id = p[start];
                // need is the 3-byte header plus the 12-bit section_length: bytes 0xB0 0x0D give 3
                // + 13 = 16, which one packet covers.
                a.need = 3 + (((p[start + 1] & 0x0F) << 8) | p[start + 2]);
                a.have = kPacket - start;
                a.open = true;
            }
        } else if (a.open && offset < kPacket) {
            // A continuation packet adds its whole payload, stuffing included.
            a.have += kPacket - offset;
        }
        // A section is counted once under its table_id when have reaches need, then closed so
        // later packets don't count it again.
        if (a.open && a.have >= a.need) {
            ++out.whole_sections[a.table_id];
            a.open = false;
        }

        // Every packet is also pushed to the PID's libdvbpsi decoder, whatever the assembly state,
        // and libdvbpsi reassembles on its own.
        PidDecoder& d = decoder_for(pid);
        std::uint8_t copy[kPacket];
        std::copy(p, p + kPacket, copy);
        dvbpsi_packet_push(d.handle, copy);
    }
    // Decoders are detached and deleted only after the whole capture has been pushed.
    for (auto& [pid, d] : decoders) {
        if (d.kind == Kind::Pat) dvbpsi_pat_detach(d.handle);
        else if (d.kind == Kind::Pmt) dvbpsi_pmt_detach(d.handle);
        else dvbpsi_DetachDemux(d.handle);
        dvbpsi_delete(d.handle);
    }
    return out;
}

}  // namespace tolvane::testing
