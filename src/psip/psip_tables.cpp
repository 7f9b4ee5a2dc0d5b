#include "psip/psip_tables.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"
#include "psip/byte_writer.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/guide_pids.h"
#include "psip/system_tables.h"
#include "psip/rebuild_state.h"
#include "psip/table_versions.h"

namespace tolvane::psip {
namespace {

using detail::TimedEvent;

// Local-to-UTC conversions of one build, remembered by wall-clock second: schedules
// share their times across events and channels, and each lookup costs several
// calls into the C library's zone code.
struct UtcConverter {
    std::unordered_map<std::int64_t, platform::LocalToUtc> cache;

    const platform::LocalToUtc& convert(std::int64_t local) {
        auto it = cache.find(local);
        if (it == cache.end()) it = cache.emplace(local, platform::local_to_utc(local)).first;
        return it->second;
    }

    TimedEvent time(const ScheduleEvent& event) {
        TimedEvent t;
        t.event = &event;
        // The earlier instant of a doubled start, the later of a doubled end; a skipped
        // time is read with the offset in force before the change (the converter's rule).
        t.start_utc = convert(naive_seconds(event.start)).earliest;
        t.end_utc = convert(naive_seconds(event.end)).latest;
        return t;
    }
};

// How long converted event times are kept at most, and where the zone's offsets are
// compared to tell whether they still hold.
constexpr std::int64_t kEventTimesLifetimeSeconds = 3600;
constexpr std::int64_t kHalfYearSeconds = 182 * 86400;

std::vector<TimedEvent> time_events(const std::vector<ScheduleEvent>& events) {
    UtcConverter converter;
    std::vector<TimedEvent> out;
    out.reserve(events.size());
    for (const ScheduleEvent& e : events) {
        out.push_back(converter.time(e));
        out.back().index = out.size() - 1;
    }
    return out;
}

// Whether the times `times` kept still hold at `now`: converted less than an hour ago, for
// these events, and the zone gives the offsets it gave then.
bool event_times_hold(const detail::EventTimes& times, const std::vector<ScheduleEvent>& events, std::int64_t now,
                      int offset_now, int offset_later) {
    return times.valid && times.timed.size() == events.size() && now >= times.converted_at &&
           now - times.converted_at < kEventTimesLifetimeSeconds && times.offset_now == offset_now &&
           times.offset_later == offset_later;
}

int utc_offset_at(std::int64_t unix_seconds) { return platform::local_time_of(unix_seconds).utc_offset_seconds; }

// The events' UTC times from what `times` kept, converting again when they may have gone
// out of date.
std::vector<TimedEvent>& time_events(const std::vector<ScheduleEvent>& events, detail::EventTimes& times,
                                     std::int64_t now) {
    const int offset_now = utc_offset_at(now);
    const int offset_later = utc_offset_at(now + kHalfYearSeconds);
    if (!event_times_hold(times, events, now, offset_now, offset_later)) {
        times.timed = time_events(events);
        times.converted_at = now;
        times.offset_now = offset_now;
        times.offset_later = offset_later;
        times.valid = true;
    }
    return times.timed;
}

std::int64_t time_base_of(const std::vector<TimedEvent>& events, std::int64_t now) {
    if (events.empty()) return now;
    bool upcoming = false;
    std::int64_t earliest = events.front().start_utc;
    for (const TimedEvent& e : events) {
        if (e.start_utc <= now && now < e.end_utc) return now;  // running
        if (e.start_utc > now) upcoming = true;
        if (e.start_utc < earliest) earliest = e.start_utc;
    }
    // Only past events: count the blocks from the earliest start so an old schedule
    // still fills the guide.
    return upcoming ? now : earliest;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The settings switches that contradict each other; at most one text.
void check_switches(const PsipSettings& s, std::vector<std::string>& problems) {
    if (s.ett_enabled && !s.send_eit)
        problems.push_back("ETT is enabled while EIT is disabled");
    else if (s.send_eit && !s.send_mgt)
        problems.push_back("EIT is enabled without MGT signaling");
}

// Event ids of one channel: the hashed id of each event, a colliding id moved to the next
// free one (1..16383, wrapping), in list order so the same schedule always gives the same
// ids. The whole schedule of the channel takes part, so ids stay put as the blocks move
// on; a schedule too long for 16383 ids uses the events of the sent blocks only.
void assign_event_ids(const std::vector<TimedEvent*>& channel_events, std::int64_t window_start,
                      std::int64_t window_end) {
    constexpr std::size_t kIds = 16383;
    const bool whole = channel_events.size() <= kIds;
    std::bitset<kIds + 1> used;
    std::size_t taken = 0;
    for (TimedEvent* e : channel_events) {
        std::uint16_t id = event_id_for(e->start_utc, e->event->title);
        if (!whole && !(e->start_utc < window_end && e->end_utc > window_start)) {
            e->event_id = id;
            continue;
        }
        if (taken < kIds) {
            while (used[id]) id = id == kIds ? 1 : static_cast<std::uint16_t>(id + 1);
            used.set(id);
            ++taken;
        }
        e->event_id = id;
    }
}

// The table_id_extensions taken on each ETT PID of one build, as an open-addressing set of
// (block index << 16 | extension).
class EttExtensions {
public:
    explicit EttExtensions(std::size_t expected) {
        std::size_t size = 64;
        while (size < expected * 2) size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
    }
    // Takes the preferred extension on block k's PID, or the next free one after it.
    std::uint16_t take(std::uint32_t k, std::uint16_t preferred) {
        std::uint16_t ext = preferred;
        for (std::uint32_t tries = 0; tries < 0x10000; ++tries) {
            if (insert((k << 16) | ext)) return ext;
            ext = static_cast<std::uint16_t>(ext + 1);
        }
        return preferred;
    }

private:
    bool insert(std::uint32_t key) {
        const std::uint32_t stored = key + 1;  // 0 marks an empty slot
        std::size_t at = (std::uint64_t{key} * 0x9E3779B97F4A7C15ull >> 32) & mask_;
        while (slots_[at] != 0) {
            if (slots_[at] == stored) return false;
            at = (at + 1) & mask_;
        }
        if (++count_ * 2 > slots_.size()) grow();
        place(stored);
        return true;
    }
    void place(std::uint32_t stored) {
        std::size_t at = (std::uint64_t{stored - 1} * 0x9E3779B97F4A7C15ull >> 32) & mask_;
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = stored;
    }
    void grow() {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(old.size() * 2, 0);
        mask_ = slots_.size() - 1;
        for (std::uint32_t v : old)
            if (v != 0) place(v);
    }
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

// The extension an event's ETT asks for: its event id with the channel's position in the
// top two bits, so up to four channels never meet on a PID; further channels are spread
// over the low bits and, when they meet, moved on by EttExtensions.
std::uint16_t preferred_ett_extension(std::size_t channel_position, std::uint16_t event_id) {
    return static_cast<std::uint16_t>((((channel_position & 3) << 14) | (event_id & 0x3FFF)) ^
                                      ((channel_position >> 2) & 0x3FFF));
}

using detail::SectionRef;

// What a section's name is made of: "PAT", "STT", "MGT", "TVCT", "PMT {}", "EIT-{} {}",
// "ETT {} {}".
enum SectionKind : std::uint8_t { kPat, kStt, kMgt, kTvct, kPmt, kEit, kEtt };

std::string section_name(const SectionRef& ref, const AppConfig& configuration) {
    switch (ref.kind) {
        case kPat: return "PAT";
        case kStt: return "STT";
        case kMgt: return "MGT";
        case kTvct: return "TVCT";
        case kPmt: return "PMT " + configuration.channels[ref.channel].name;
        case kEit: return "EIT-" + std::to_string(ref.block) + " " + configuration.channels[ref.channel].name;
        default: return "ETT " + configuration.channels[ref.channel].name + " " + std::to_string(ref.event_id);
    }
}

// The MGT's table types as slots 0 (TVCT), 1 + k (EIT-k) and 257 + k (ETT-k); eit_count
// is 8 bits wide, so k stays below 256.
constexpr std::uint16_t kNotListed = 0xFFFF;
constexpr std::size_t kTableTypeSlots = 1 + 256 + 256;
constexpr std::uint16_t eit_slot(std::uint32_t k) { return static_cast<std::uint16_t>(1 + k); }
constexpr std::uint16_t ett_slot(std::uint32_t k) { return static_cast<std::uint16_t>(257 + k); }
constexpr std::uint16_t table_type_of_slot(std::size_t slot) {
    return static_cast<std::uint16_t>(slot == 0 ? 0x0000 : slot < 257 ? 0x0100 + (slot - 1) : 0x0200 + (slot - 257));
}

// Writes sections into the build's buffer and notes where each lies.
struct SectionWriter {
    Bytes& bytes;
    std::vector<SectionRef>& refs;

    // Opens a section record at the end of the buffer; close() fixes its size.
    SectionRef& open(std::uint8_t kind, std::uint16_t pid, std::uint16_t type_slot = kNotListed) {
        SectionRef& ref = refs.emplace_back();
        ref.offset = bytes.size();
        ref.pid = pid;
        ref.kind = kind;
        ref.type_slot = type_slot;
        return ref;
    }
    void close(SectionRef& ref) { ref.size = bytes.size() - ref.offset; }

    void add(std::uint8_t kind, std::uint16_t pid, std::uint16_t type_slot, std::uint8_t table_id,
             std::uint16_t extension, const Bytes& payload) {
        SectionRef& ref = open(kind, pid, type_slot);
        detail::append_section(bytes, table_id, extension, payload);
        close(ref);
    }
};

// The guide sections of one channel; returns its guide seconds.
std::uint64_t add_channel_guide(const AppConfig& configuration, std::size_t channel_index,
                                std::size_t channel_position, const std::vector<TimedEvent*>& channel_events,
                                detail::GuideTextCache& texts, std::int64_t first_block,
                                std::vector<std::vector<const TimedEvent*>>& blocks, SectionWriter& out,
                                EttExtensions& extensions, std::size_t& guide_event_count) {
    const PsipSettings& settings = configuration.psip;
    const ChannelProfile& channel = configuration.channels[channel_index];
    if (!settings.send_eit) return 0;
    assign_event_ids(channel_events, first_block * EIT_BLOCK_SECONDS,
                     (first_block + settings.eit_count) * EIT_BLOCK_SECONDS);
    std::bitset<16384> seen_ids;
    std::uint64_t guide_seconds = 0;
    // The first twelve events in list order overlapping each block, in one walk: an event
    // overlaps block k exactly when floor((start - w) / B) <= k <= floor((end - w - 1) / B),
    // w being the first block's start and B the block length.
    const std::int64_t window_start = first_block * EIT_BLOCK_SECONDS;
    for (auto& block : blocks) block.clear();
    std::size_t full_blocks = 0;
    for (const TimedEvent* e : channel_events) {
        const std::int64_t first = std::max<std::int64_t>(floor_div(e->start_utc - window_start, EIT_BLOCK_SECONDS), 0);
        const std::int64_t last = std::min<std::int64_t>(floor_div(e->end_utc - window_start - 1, EIT_BLOCK_SECONDS),
                                                         std::int64_t{settings.eit_count} - 1);
        for (std::int64_t k = first; k <= last; ++k) {
            auto& block = blocks[static_cast<std::size_t>(k)];
            if (block.size() == MAX_EVENTS_PER_EIT) continue;
            block.push_back(e);
            if (block.size() == MAX_EVENTS_PER_EIT) ++full_blocks;
        }
        if (full_blocks == blocks.size()) break;
    }
    std::array<detail::EitEntry, MAX_EVENTS_PER_EIT> entries;
    for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
        const std::vector<const TimedEvent*>& selected = blocks[k];
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const TimedEvent* e = selected[i];
            detail::EitEntry& entry = entries[i];
            entry.start_utc = e->start_utc;
            entry.event_id = e->event_id;
            entry.length = event_length_seconds(e->start_utc, e->end_utc);
            entry.title = texts.texts(e->index).title;
            if (!seen_ids[entry.event_id]) {
                seen_ids.set(entry.event_id);
                ++guide_event_count;
                guide_seconds += entry.length;
            }
        }
        SectionRef& eit = out.open(kEit, static_cast<std::uint16_t>(settings.eit_start_pid + k), eit_slot(k));
        eit.channel = channel_index;
        eit.block = k;
        detail::append_eit(out.bytes, channel.source_id, std::span(entries.data(), selected.size()),
                           settings.ett_enabled);
        out.close(eit);
        if (!settings.ett_enabled) continue;
        const std::uint16_t ett_pid = static_cast<std::uint16_t>(settings.ett_start_pid + k);
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const std::uint16_t id = entries[i].event_id;
            const std::uint16_t extension = extensions.take(k, preferred_ett_extension(channel_position, id));
            SectionRef& ett = out.open(kEtt, ett_pid, ett_slot(k));
            ett.channel = channel_index;
            ett.event_id = id;
            detail::append_ett(out.bytes, extension, channel.source_id, id, texts.texts(selected[i]->index).extended);
            out.close(ett);
        }
    }
    return guide_seconds;
}

std::uint64_t instance_key(std::uint16_t pid, const std::uint8_t* section, std::size_t size) {
    const std::uint64_t table_id = size == 0 ? 0 : section[0];
    const std::uint64_t extension = size < 5 ? 0 : (std::uint64_t{section[3]} << 8) | section[4];
    return (table_id << 32) | (std::uint64_t{pid} << 16) | extension;
}

// Whether a freshly built section (version 0) carries what `last` carried: the same bytes
// apart from version_number and CRC.
bool same_content(std::span<const std::uint8_t> fresh, const Bytes& last) {
    if (fresh.size() != last.size()) return false;
    if (fresh.size() < 12) return std::memcmp(fresh.data(), last.data(), fresh.size()) == 0;
    const std::size_t crc_at = fresh.size() - 4;
    return std::memcmp(fresh.data(), last.data(), 5) == 0 &&
           (fresh[5] & 0xC1) == (last[5] & 0xC1) &&
           std::memcmp(fresh.data() + 6, last.data() + 6, crc_at - 6) == 0;
}

// The table instance for a key: the one at the same place in the last build when it has
// that key, else looked up (or added). `key` is made unique within the build: a second
// table with the same table_id, PID and extension (two channels given one source_id)
// counts apart.
TableVersions::Instance& find_instance(TableVersions& versions, std::size_t place, std::uint64_t& key,
                                       bool& inserted) {
    inserted = false;
    if (place < versions.last_order.size()) {
        TableVersions::Instance* same = versions.last_order[place];
        if (same && same->key == key && same->last_build != versions.builds) return *same;
    }
    for (;;) {
        auto [it, added] = versions.instances.try_emplace(key);
        if (!added && it->second.last_build == versions.builds) {
            key += std::uint64_t{1} << 40;
            continue;
        }
        it->second.key = key;
        inserted = added;
        return it->second;
    }
}

// The version a table instance goes out with: its last version, stepped by one (modulo
// 32) when its content changed; a table never seen starts at 0. Sets `changed` when the
// instance is new or changed.
std::uint8_t instance_version(TableVersions::Instance& instance, bool inserted, std::span<const std::uint8_t> fresh,
                              std::uint64_t build, std::int64_t now, bool& changed) {
    instance.last_build = build;
    instance.last_seen = now;
    changed = inserted;
    if (!inserted && !same_content(fresh, instance.last)) {
        instance.version = static_cast<std::uint8_t>((instance.version + 1) % 32);
        changed = true;
    }
    return instance.version;
}

std::uint64_t mix_key(std::uint64_t h, std::uint64_t key) {
    h ^= key + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

// The table-type slots the MGT lists for these settings.
std::vector<std::uint16_t> listed_slots(const PsipSettings& settings) {
    std::vector<std::uint16_t> slots;
    if (settings.send_tvct) slots.push_back(0);
    if (settings.send_eit) {
        for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
            slots.push_back(eit_slot(k));
            if (settings.ett_enabled) slots.push_back(ett_slot(k));
        }
    }
    return slots;
}

void set_version_number(std::uint8_t* section, std::size_t size, std::uint8_t version) {
    if (size >= 12) section[5] = static_cast<std::uint8_t>((section[5] & 0xC1) | ((version & 0x1F) << 1));
}

using detail::VersionedSection;

// Versions one section (in place) against the output's record.
void version_section(TableVersions& versions, Bytes& bytes, const SectionRef& ref, std::size_t place,
                     std::int64_t now, std::vector<VersionedSection>& out, std::uint64_t* key_out = nullptr) {
    std::uint8_t* section = bytes.data() + ref.offset;
    bool inserted = false;
    std::uint64_t key = instance_key(ref.pid, section, ref.size);
    TableVersions::Instance& instance = find_instance(versions, place, key, inserted);
    bool changed = false;
    const std::uint8_t version =
        instance_version(instance, inserted, std::span(section, ref.size), versions.builds, now, changed);
    set_version_number(section, ref.size, version);
    out[place] = {&instance, changed};
    if (key_out) *key_out = key;
}

// Versions every section but the STT and MGT, and works out what the MGT announces of each
// table type it lists: the summed section sizes and, with version state, the type's
// version.
MgtFacts version_tables(const PsipSettings& settings, Bytes& bytes, const std::vector<SectionRef>& refs,
                        TableVersions* versions, std::int64_t now, std::vector<VersionedSection>& versioned) {
    struct TypeRound {
        bool listed = false;
        std::uint32_t number_bytes = 0;
        std::uint64_t members = 0;
        bool changed = false;
    };
    std::array<TypeRound, kTableTypeSlots> rounds{};
    const std::vector<std::uint16_t> listed = listed_slots(settings);
    for (std::uint16_t slot : listed) rounds[slot].listed = true;
    versioned.assign(refs.size(), VersionedSection{});
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const SectionRef& ref = refs[i];
        if (ref.kind == kStt || ref.kind == kMgt) continue;
        TypeRound* round = ref.type_slot != kNotListed && rounds[ref.type_slot].listed ? &rounds[ref.type_slot] : nullptr;
        if (round) round->number_bytes += static_cast<std::uint32_t>(ref.size);
        if (!versions) continue;
        std::uint64_t key = 0;
        version_section(*versions, bytes, ref, i, now, versioned, &key);
        if (round) {
            round->members = mix_key(round->members, key);
            round->changed = round->changed || versioned[i].changed;
        }
    }
    MgtFacts facts;
    for (std::uint16_t slot : listed) {
        const TypeRound& round = rounds[slot];
        const std::uint16_t type = table_type_of_slot(slot);
        MgtTableFacts& f = facts[type];
        f.number_bytes = round.number_bytes;
        if (!versions) continue;
        auto [it, inserted] = versions->table_types.try_emplace(type);
        TableVersions::TableType& known = it->second;
        if (!inserted && (round.changed || known.members != round.members))
            known.version = static_cast<std::uint8_t>((known.version + 1) % 32);
        known.members = round.members;
        f.version = known.version;
    }
    return facts;
}

// Forgets instances not carried for a day, at most once an hour.
void prune_versions(TableVersions& versions, std::int64_t now) {
    if (now - versions.last_prune < 3600 && now >= versions.last_prune) return;
    versions.last_prune = now;
    for (auto it = versions.instances.begin(); it != versions.instances.end();) {
        if (now - it->second.last_seen > TABLE_VERSION_MEMORY_SECONDS) it = versions.instances.erase(it);
        else ++it;
    }
}

// Where a build writes, and what it keeps for the next one.
struct BuildMemory {
    TableVersions* versions = nullptr;
    detail::GuideTextCache& texts;
    detail::EventTimes* times = nullptr;  // kept between builds, or none
    std::vector<VersionedSection>& versioned;
    Bytes& sections;
    std::vector<SectionRef>& refs;
    Bytes stream;          // written over from the start, its memory reused
    bool summary = true;   // one summary line per section
    bool same_as_last = false;  // set by a build with versions: the stream is the last one but for its STT
    std::int64_t first_block = 0;  // set by the build: the block of EIT-0
};

PsipBuildResult build_tables(const AppConfig& configuration, const std::vector<ScheduleEvent>& events,
                             bool include_psi_test_wrapper, BuildMemory& memory) {
    const PsipSettings& settings = configuration.psip;
    const std::int64_t now = current_unix_second();
    TableVersions* versions = memory.versions;
    std::vector<SectionRef>& refs = memory.refs;
    refs.clear();
    memory.sections.clear();
    SectionWriter out{memory.sections, refs};

    std::size_t enabled = 0;
    for (const ChannelProfile& c : configuration.channels) enabled += c.enabled ? 1 : 0;
    // At most: PAT, STT, MGT, TVCT, and per channel a PMT and eit_count blocks of an EIT
    // with up to twelve ETTs.
    refs.reserve(4 + enabled * (1 + std::size_t{settings.eit_count} * (1 + MAX_EVENTS_PER_EIT)));

    if (include_psi_test_wrapper) out.add(kPat, 0x0000, kNotListed, 0x00, settings.tsid, detail::pat_payload(configuration.channels));
    if (settings.send_stt) out.add(kStt, PSIP_BASE_PID, kNotListed, 0xCD, 0x0000, detail::stt_payload(now));
    // The MGT announces the other tables' sizes and versions, so it is written last and
    // keeps its place in the stream's order.
    std::optional<std::size_t> mgt_at;
    if (settings.send_mgt) {
        mgt_at = refs.size();
        out.open(kMgt, PSIP_BASE_PID);
    }
    if (settings.send_tvct)
        out.add(kTvct, PSIP_BASE_PID, 0, 0xC8, settings.tsid, detail::tvct_payload(settings, configuration.channels));

    detail::EventTimes converted;  // for a build that keeps nothing
    std::vector<TimedEvent>& timed = time_events(events, memory.times ? *memory.times : converted, now);
    const std::int64_t first_block = floor_div(time_base_of(timed, now), EIT_BLOCK_SECONDS);
    memory.first_block = first_block;

    // Each channel's events in list order, found by exact name.
    std::unordered_map<std::string_view, std::vector<TimedEvent*>> by_channel;
    for (TimedEvent& e : timed) by_channel[e.event->channel].push_back(&e);
    static const std::vector<TimedEvent*> kNoEvents;

    memory.texts.use_with(events, configuration.program_library);
    EttExtensions extensions(settings.ett_enabled ? enabled * std::size_t{settings.eit_count} * 4 : 0);
    std::vector<std::vector<const TimedEvent*>> blocks(settings.eit_count);
    PsipBuildResult result;
    std::size_t position = 0;
    for (std::size_t c = 0; c < configuration.channels.size(); ++c) {
        const ChannelProfile& channel = configuration.channels[c];
        if (!channel.enabled) continue;
        if (include_psi_test_wrapper) {
            out.add(kPmt, channel.pmt_pid, kNotListed, 0x02, channel.program_number, detail::pmt_payload(channel));
            out.refs.back().channel = c;
        }
        const auto found = by_channel.find(channel.name);
        const auto& channel_events = found == by_channel.end() ? kNoEvents : found->second;
        result.channel_guide_seconds.push_back(add_channel_guide(configuration, c, position, channel_events,
                                                                 memory.texts, first_block, blocks, out,
                                                                 extensions, result.guide_event_count));
        ++position;
    }

    if (versions) ++versions->builds;
    std::vector<VersionedSection>& versioned = memory.versioned;
    const MgtFacts facts = version_tables(settings, out.bytes, refs, versions, now, versioned);
    if (mgt_at) {
        SectionRef& mgt = refs[*mgt_at];
        mgt.offset = out.bytes.size();
        detail::append_section(out.bytes, 0xC7, 0x0000, detail::mgt_payload(settings, facts));
        out.close(mgt);
        if (versions) version_section(*versions, out.bytes, mgt, *mgt_at, now, versioned);
    }

    check_switches(settings, result.problems);
    detail::check_guide_pids(settings, configuration.channels, result.problems);

    // The transport stream: each section gets its CRC over its final bytes, then its packets.
    std::size_t packets = 0;
    for (const SectionRef& ref : refs) packets += detail::packets_for(ref.size);
    Bytes& stream = memory.stream;
    stream.resize(packets * TS_PACKET_SIZE);
    std::array<std::uint8_t, 0x2000> counters{};  // per PID, from 0 in every build
    std::uint8_t* write = stream.data();
    if (memory.summary) result.table_summary.reserve(refs.size());
    for (const SectionRef& ref : refs) {
        std::uint8_t* section = out.bytes.data() + ref.offset;
        detail::seal_section(section, ref.size);
        if (ref.size > max_section_bytes(section[0]))
            result.problems.push_back(detail::section_size_problem(section_name(ref, configuration), section[0]));
        write = detail::write_packets(ref.pid, section, ref.size, counters[ref.pid & 0x1FFF], write);
        if (memory.summary) result.table_summary.push_back(detail::summary_line(section_name(ref, configuration), ref.pid, ref.size));
    }
    detail::check_sync_bytes(stream, result.problems);
    result.packet_count = packets;
    result.transport_stream = std::move(stream);

    if (versions) {
        // Remember what went out, to compare the next rebuild with; an unchanged table
        // went out exactly as it did last time.
        // The stream is the last one but for its STT when the same tables went out in the
        // same order, none of them changed.
        std::vector<TableVersions::Instance*> previous = std::move(versions->last_order);
        bool same = previous.size() == refs.size();
        versions->last_order.assign(refs.size(), nullptr);
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const VersionedSection& v = versioned[i];
            if (same && (previous[i] != v.instance || v.changed)) same = false;
            if (!v.instance) continue;  // the STT
            if (v.changed) {
                // With room to grow, so that a table whose content changes (a block moving
                // on) seldom needs new memory: a running output allocates next to nothing.
                Bytes& last = v.instance->last;
                if (last.capacity() < refs[i].size) last.reserve(refs[i].size + refs[i].size / 2 + 32);
                const std::uint8_t* section = out.bytes.data() + refs[i].offset;
                last.assign(section, section + refs[i].size);
            }
            versions->last_order[i] = v.instance;
        }
        memory.same_as_last = same;
        prune_versions(*versions, now);  // keeps every instance of this build
    }
    return result;
}

}  // namespace

bool event_overlaps_window(const ScheduleEvent& event, std::int64_t block_start,
                           std::int64_t block_end) {
    return event_start_utc_seconds(event) < block_end && event_end_utc_seconds(event) > block_start;
}

std::vector<const ScheduleEvent*> events_in_window(const std::vector<ScheduleEvent>& events,
                                                   const ChannelProfile& channel,
                                                   std::int64_t block_start,
                                                   std::int64_t block_end) {
    std::vector<const ScheduleEvent*> out;
    for (const ScheduleEvent& e : events) {
        if (e.channel != channel.name || !event_overlaps_window(e, block_start, block_end)) continue;
        out.push_back(&e);
        if (out.size() == MAX_EVENTS_PER_EIT) break;
    }
    return out;
}

std::int64_t psip_time_base(const std::vector<ScheduleEvent>& events, std::int64_t now) {
    return time_base_of(time_events(events), now);
}

PsipBuildResult build_psip_tables(const AppConfig& configuration,
                                  const std::vector<ScheduleEvent>& events,
                                  bool include_psi_test_wrapper, TableVersions* versions) {
    // The section buffer is kept per thread: written afresh by every build, it would
    // otherwise cost a few megabytes of newly mapped pages each time.
    thread_local Bytes sections;
    thread_local std::vector<SectionRef> refs;
    detail::GuideTextCache texts;
    std::vector<VersionedSection> versioned;
    BuildMemory memory{versions, texts, nullptr, versioned, sections, refs, {}, true};
    return build_tables(configuration, events, include_psi_test_wrapper, memory);
}

RebuildState::RebuildState(AppConfig configuration_, std::vector<ScheduleEvent> events_,
                           bool include_psi_test_wrapper_, TableVersions versions_)
    : configuration(std::move(configuration_)),
      events(std::move(events_)),
      include_psi_test_wrapper(include_psi_test_wrapper_),
      versions(std::move(versions_)) {}

PsipBuildResult rebuild_psip_tables(RebuildState& state) {
    BuildMemory memory{&state.versions, state.texts, &state.times, state.versioned, state.sections,
                       state.refs, std::move(state.spare_stream), false};
    state.spare_stream = {};
    PsipBuildResult result = build_tables(state.configuration, state.events, state.include_psi_test_wrapper, memory);
    const bool ok = result.problems.empty() && !result.transport_stream.empty();
    state.unchanged = ok && state.last_build_ok && memory.same_as_last;
    state.last_build_ok = ok;
    state.first_block = ok ? std::optional<std::int64_t>(memory.first_block) : std::nullopt;
    return result;
}

bool rebuild_would_repeat(const RebuildState& state) {
    // Apart from the STT, a stream depends on the clock only through the events' UTC times
    // (the zone) and the block its EIT-0 covers; the configuration and events are fixed.
    if (!state.last_build_ok || !state.first_block) return false;
    const std::int64_t now = current_unix_second();
    if (!event_times_hold(state.times, state.events, now, utc_offset_at(now), utc_offset_at(now + kHalfYearSeconds)))
        return false;
    return floor_div(time_base_of(state.times.timed, now), EIT_BLOCK_SECONDS) == *state.first_block;
}

}  // namespace tolvane::psip
