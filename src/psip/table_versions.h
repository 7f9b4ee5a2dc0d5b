#pragma once
// The version numbers of the tables one running output sends. Receivers cache a table
// by its version_number, so a table whose content changes from one rebuild to the next
// must go out under the next version (modulo 32), and the MGT announces the current
// version of each table type it lists. The state belongs to one output: it starts empty
// (every table at version 0) and is handed to each rebuild of that output's stream.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "psip/section.h"

namespace tolvane::psip {

struct TableVersions {
    // One table instance, keyed by table_id, PID and table_id_extension.
    struct Instance {
        std::uint64_t key = 0;
        Bytes last;                 // the section as last sent (its version and CRC in place)
        std::int64_t last_seen = 0; // UTC second of the last build that carried it
        std::uint64_t last_build = 0;  // number of that build
        std::uint8_t version = 0;
    };
    // One MGT table_type: its version steps when any of its instances changes, appears
    // or goes.
    struct TableType {
        std::uint64_t members = 0;  // fingerprint of the instance keys, in stream order
        std::uint8_t version = 0;
    };
    std::unordered_map<std::uint64_t, Instance> instances;
    // The instances of the last build in section order: a rebuild usually lists the same
    // tables in the same order, so most are found here without a look-up.
    std::vector<Instance*> last_order;
    std::unordered_map<std::uint16_t, TableType> table_types;
    std::uint64_t builds = 0;  // builds made with this record
    std::int64_t last_prune = 0;
};

// Instances not carried for this long are forgotten (a table that comes back after that
// starts again at version 0).
inline constexpr std::int64_t TABLE_VERSION_MEMORY_SECONDS = 86400;

}  // namespace tolvane::psip
