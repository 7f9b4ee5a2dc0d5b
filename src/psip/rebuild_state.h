#pragma once
// What one running output keeps from one build of its stream to the next: the versions
// of the tables it sent, the encoded texts of its events, and the memory of the last
// build, so that a rebuild repeats no work whose inputs have not changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/app_config.h"
#include "config/schedule_event.h"
#include "psip/guide_encoding.h"
#include "psip/section.h"
#include "psip/table_versions.h"

namespace tolvane::psip {

namespace detail {

// One section of a build, in the buffer that holds all of them one after another.
struct SectionRef {
    std::size_t offset = 0;      // where it starts in the buffer
    std::size_t size = 0;        // header to CRC
    std::uint16_t pid = 0;
    std::uint16_t type_slot = 0; // which MGT table_type lists it (table_type_slot), or kNotListed
    std::uint8_t kind = 0;       // what its name is made of (SectionKind)
    std::uint16_t event_id = 0;  // ETT
    std::size_t channel = 0;     // position in the configuration's channels (PMT, EIT, ETT)
    std::uint32_t block = 0;     // k of EIT-k
};

// An event with its UTC instants worked out once.
struct TimedEvent {
    const ScheduleEvent* event = nullptr;
    std::size_t index = 0;  // position in the event list
    std::int64_t start_utc = 0;
    std::int64_t end_utc = 0;
    std::uint16_t event_id = 1;  // unique within its channel's table set, set by each build
};

// The events with their start and end as UTC seconds, worked out with the computer's zone
// rules. Kept from one build to the next while the zone gives the same UTC offsets now
// and half a year on (looked at in every build), and for at most an hour, so that a
// change of the computer's zone reaches the guide as it did when every build converted
// every time.
struct EventTimes {
    std::vector<TimedEvent> timed;
    std::int64_t converted_at = 0;  // UTC second
    int offset_now = 0;
    int offset_later = 0;
    bool valid = false;
};

// A versioned section of a build: its table instance and whether its content is new.
struct VersionedSection {
    TableVersions::Instance* instance = nullptr;
    bool changed = false;
};

}  // namespace detail

// A running output's build inputs, fixed for its life (the texts kept here point into
// them), with what its rebuilds carry from one to the next.
struct RebuildState {
    RebuildState(AppConfig configuration, std::vector<ScheduleEvent> events, bool include_psi_test_wrapper,
                 TableVersions versions = {});
    RebuildState(const RebuildState&) = delete;
    RebuildState& operator=(const RebuildState&) = delete;

    const AppConfig configuration;
    const std::vector<ScheduleEvent> events;
    const bool include_psi_test_wrapper;

    TableVersions versions;                 // the tables as last sent
    detail::GuideTextCache texts;           // each event's encoded title and ETT text
    detail::EventTimes times;               // each event's UTC start and end
    Bytes sections;                         // the last build's sections, reused
    std::vector<detail::SectionRef> refs;
    std::vector<detail::VersionedSection> versioned;
    Bytes spare_stream;                     // a stream no longer sent; the next stream is written into it

    // The last rebuild's stream is the stream of the build before it (the one being sent,
    // when that build was good) but for the time in its STT: the same tables in the same
    // order, none changed. Every rebuild sets it.
    bool unchanged = false;
    bool last_build_ok = true;             // the build the state started from went out
    std::optional<std::int64_t> first_block;  // EIT-0's block in the last rebuild, when it was good
};

}  // namespace tolvane::psip
