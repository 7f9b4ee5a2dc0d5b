#include "psip/psip_tables.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"
#include "psip/event_tables.h"
#include "psip/guide_encoding.h"
#include "psip/guide_pids.h"
#include "psip/system_tables.h"
#include "psip/table_versions.h"

namespace tolvane::psip {
namespace {

// An event with its UTC instants worked out once per build.
struct TimedEvent {
    const ScheduleEvent* event = nullptr;
    std::int64_t start_utc = 0;
    std::int64_t end_utc = 0;
    std::uint16_t event_id = 1;  // unique within its channel's table set
};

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

std::vector<TimedEvent> time_events(const std::vector<ScheduleEvent>& events) {
    UtcConverter converter;
    std::vector<TimedEvent> out;
    out.reserve(events.size());
    for (const ScheduleEvent& e : events) out.push_back(converter.time(e));
    return out;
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

std::int64_t current_unix_second() {
    return floor_div(platform::now_unix_ns(), 1'000'000'000);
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

// Where a section stands in the MGT: its table_type, or -1 for tables the MGT does not list.
constexpr std::int32_t kNotListed = -1;

// The guide sections of one channel; returns its guide seconds.
std::uint64_t add_channel_guide(const AppConfig& configuration, const ChannelProfile& channel,
                                std::size_t channel_position,
                                const std::vector<TimedEvent*>& channel_events,
                                const detail::ProgramLibraryIndex& library,
                                std::int64_t first_block, std::vector<PsipSection>& sections,
                                std::vector<std::int32_t>& table_types, EttExtensions& extensions,
                                std::size_t& guide_event_count) {
    const PsipSettings& settings = configuration.psip;
    if (!settings.send_eit) return 0;
    assign_event_ids(channel_events, first_block * EIT_BLOCK_SECONDS,
                     (first_block + settings.eit_count) * EIT_BLOCK_SECONDS);
    std::bitset<16384> seen_ids;
    std::uint64_t guide_seconds = 0;
    // The first twelve events in list order overlapping each block, in one walk: an event
    // overlaps block k exactly when floor((start - w) / B) <= k <= floor((end - w - 1) / B),
    // w being the first block's start and B the block length.
    const std::int64_t window_start = first_block * EIT_BLOCK_SECONDS;
    std::vector<std::vector<const TimedEvent*>> blocks(settings.eit_count);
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
    std::vector<detail::EitEntry> entries;
    for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
        const std::vector<const TimedEvent*>& selected = blocks[k];

        entries.clear();
        for (const TimedEvent* e : selected) {
            detail::EitEntry entry;
            entry.start_utc = e->start_utc;
            entry.event_id = e->event_id;
            entry.length = event_length_seconds(e->start_utc, e->end_utc);
            entry.title = e->event->title;
            if (!seen_ids[entry.event_id]) {
                seen_ids.set(entry.event_id);
                ++guide_event_count;
                guide_seconds += entry.length;
            }
            entries.push_back(entry);
        }
        const std::uint16_t eit_pid = static_cast<std::uint16_t>(settings.eit_start_pid + k);
        sections.push_back({"EIT-" + std::to_string(k) + " " + channel.name, eit_pid,
                            detail::encode_eit(channel.source_id, entries, settings.ett_enabled)});
        table_types.push_back(static_cast<std::int32_t>(0x0100 + k));
        if (!settings.ett_enabled) continue;
        const std::uint16_t ett_pid = static_cast<std::uint16_t>(settings.ett_start_pid + k);
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const std::uint16_t id = entries[i].event_id;
            const std::uint16_t extension = extensions.take(k, preferred_ett_extension(channel_position, id));
            sections.push_back(
                {"ETT " + channel.name + " " + std::to_string(id), ett_pid,
                 detail::encode_ett(extension, channel.source_id, id,
                                    detail::extended_text_for(*selected[i]->event, library))});
            table_types.push_back(static_cast<std::int32_t>(0x0200 + k));
        }
    }
    return guide_seconds;
}

std::uint64_t instance_key(const PsipSection& section) {
    const std::uint64_t table_id = section.bytes.empty() ? 0 : section.bytes[0];
    const std::uint64_t extension =
        section.bytes.size() < 5 ? 0 : (std::uint64_t{section.bytes[3]} << 8) | section.bytes[4];
    return (table_id << 32) | (std::uint64_t{section.pid} << 16) | extension;
}

// Whether a freshly built section (version 0) carries what `last` carried: the same bytes
// apart from version_number and CRC.
bool same_content(const Bytes& fresh, const Bytes& last) {
    if (fresh.size() != last.size() || fresh.size() < 12) return fresh == last;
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
std::uint8_t instance_version(TableVersions::Instance& instance, bool inserted, const Bytes& fresh,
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

// The table types the MGT lists for these settings.
std::vector<std::uint16_t> listed_table_types(const PsipSettings& settings) {
    std::vector<std::uint16_t> types;
    if (settings.send_tvct) types.push_back(0x0000);
    if (settings.send_eit) {
        for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
            types.push_back(static_cast<std::uint16_t>(0x0100 + k));
            if (settings.ett_enabled) types.push_back(static_cast<std::uint16_t>(0x0200 + k));
        }
    }
    return types;
}

bool is_stt_or_mgt(const PsipSection& section) {
    return section.bytes.empty() || section.bytes[0] == 0xCD || section.bytes[0] == 0xC7;
}

// Versions every section but the STT and MGT, and works out what the MGT announces of each
// table type it lists: the summed section sizes and, with version state, the type's
// version. Returns each section's version (all 0 without state) and fills `keys` with
// each versioned section's instance key.
std::vector<std::uint8_t> version_tables(const PsipSettings& settings, const std::vector<PsipSection>& sections,
                                         const std::vector<std::int32_t>& table_types,
                                         TableVersions* versions, std::int64_t now, MgtFacts& facts,
                                         std::vector<TableVersions::Instance*>& instances) {
    std::vector<std::uint8_t> section_versions(sections.size(), 0);
    instances.assign(sections.size(), nullptr);
    struct TypeRound {
        std::uint64_t members = 0;
        bool changed = false;
    };
    std::unordered_map<std::uint16_t, TypeRound> rounds;
    for (std::uint16_t type : listed_table_types(settings)) {
        rounds[type];
        facts[type];
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (is_stt_or_mgt(sections[i])) continue;
        const bool listed = table_types[i] != kNotListed;
        const auto type = static_cast<std::uint16_t>(table_types[i]);
        if (listed) facts[type].number_bytes += static_cast<std::uint32_t>(sections[i].bytes.size());
        if (!versions) continue;
        bool changed = false;
        bool inserted = false;
        std::uint64_t key = instance_key(sections[i]);
        TableVersions::Instance& instance = find_instance(*versions, i, key, inserted);
        instances[i] = &instance;
        section_versions[i] = instance_version(instance, inserted, sections[i].bytes, versions->builds, now, changed);
        if (listed) {
            TypeRound& round = rounds[type];
            round.members = mix_key(round.members, key);
            round.changed = round.changed || changed;
        }
    }
    if (versions) {
        for (auto& [type, round] : rounds) {
            auto [it, inserted] = versions->table_types.try_emplace(type);
            TableVersions::TableType& known = it->second;
            if (!inserted && (round.changed || known.members != round.members))
                known.version = static_cast<std::uint8_t>((known.version + 1) % 32);
            known.members = round.members;
            facts[type].version = known.version;
        }
    }
    return section_versions;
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
    const PsipSettings& settings = configuration.psip;
    const std::int64_t now = current_unix_second();
    std::vector<PsipSection> sections;
    std::vector<std::int32_t> table_types;
    // At most: PAT, STT, MGT, TVCT, and per channel a PMT and eit_count blocks of an EIT
    // with up to twelve ETTs.
    std::size_t enabled = 0;
    for (const ChannelProfile& c : configuration.channels) enabled += c.enabled ? 1 : 0;
    const std::size_t most = 4 + enabled * (1 + std::size_t{settings.eit_count} * (1 + MAX_EVENTS_PER_EIT));
    sections.reserve(most);
    table_types.reserve(most);

    if (include_psi_test_wrapper) {
        sections.push_back({"PAT", 0x0000, build_pat_section(settings, configuration.channels)});
        table_types.push_back(kNotListed);
    }
    if (settings.send_stt) {
        sections.push_back({"STT", PSIP_BASE_PID, build_stt_section(now)});
        table_types.push_back(kNotListed);
    }
    // The MGT announces the other tables' sizes and versions, so it is built last and put
    // in its place afterwards.
    std::optional<std::size_t> mgt_at;
    if (settings.send_mgt) {
        mgt_at = sections.size();
        sections.push_back({"MGT", PSIP_BASE_PID, {}});
        table_types.push_back(kNotListed);
    }
    if (settings.send_tvct) {
        sections.push_back({"TVCT", PSIP_BASE_PID, build_tvct_section(settings, configuration.channels)});
        table_types.push_back(0x0000);
    }

    std::vector<TimedEvent> timed = time_events(events);
    const std::int64_t first_block = floor_div(time_base_of(timed, now), EIT_BLOCK_SECONDS);

    // Each channel's events in list order, found by exact name.
    std::unordered_map<std::string_view, std::vector<TimedEvent*>> by_channel;
    for (TimedEvent& e : timed) by_channel[e.event->channel].push_back(&e);
    static const std::vector<TimedEvent*> kNoEvents;

    const detail::ProgramLibraryIndex library = detail::index_program_library(configuration.program_library);
    EttExtensions extensions(settings.ett_enabled ? enabled * std::size_t{settings.eit_count} * 4 : 0);
    PsipBuildResult result;
    std::size_t position = 0;
    for (const ChannelProfile& channel : configuration.channels) {
        if (!channel.enabled) continue;
        if (include_psi_test_wrapper) {
            sections.push_back({"PMT " + channel.name, channel.pmt_pid, build_pmt_section(channel)});
            table_types.push_back(kNotListed);
        }
        const auto found = by_channel.find(channel.name);
        const auto& channel_events = found == by_channel.end() ? kNoEvents : found->second;
        result.channel_guide_seconds.push_back(add_channel_guide(
            configuration, channel, position, channel_events, library, first_block, sections,
            table_types, extensions, result.guide_event_count));
        ++position;
    }

    if (versions) ++versions->builds;
    MgtFacts facts;
    std::vector<TableVersions::Instance*> instances;
    const std::vector<std::uint8_t> section_versions =
        version_tables(settings, sections, table_types, versions, now, facts, instances);
    if (mgt_at) {
        PsipSection& mgt = sections[*mgt_at];
        mgt.bytes = build_mgt_section(settings, facts);
        if (versions) {
            bool changed = false;
            bool inserted = false;
            std::uint64_t key = instance_key(mgt);
            TableVersions::Instance& instance = find_instance(*versions, *mgt_at, key, inserted);
            instances[*mgt_at] = &instance;
            set_section_version(mgt.bytes,
                                instance_version(instance, inserted, mgt.bytes, versions->builds, now, changed));
        }
    }
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (section_versions[i] != 0) set_section_version(sections[i].bytes, section_versions[i]);

    check_switches(settings, result.problems);
    detail::check_guide_pids(settings, configuration.channels, result.problems);
    AssembledStream assembled = assemble_transport_stream(sections, result.problems);
    result.transport_stream = std::move(assembled.transport_stream);
    result.table_summary = std::move(assembled.table_summary);
    result.packet_count = assembled.packet_count;

    if (versions) {
        // Remember what went out, to compare the next rebuild with.
        for (std::size_t i = 0; i < sections.size(); ++i)
            if (instances[i]) instances[i]->last = std::move(sections[i].bytes);  // all but the STT
        prune_versions(*versions, now);  // keeps every instance of this build
        versions->last_order = std::move(instances);
    }
    return result;
}

}  // namespace tolvane::psip
