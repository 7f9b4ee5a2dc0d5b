/*
 * Collects the PIDs that the EIT-k and ETT-k tables would be sent on, in the order EIT-0, ETT-0,
 * EIT-1 and so on. It appends one text for each PID that is out of range, on the base PID, already
 * taken by an earlier guide table, or equal to a stream PID of an enabled channel. range_problem
 * words the out-of-range cases, and channel_roles names which of a channel's PIDs a guide PID
 * matches. A repeat is therefore blamed on the later table of the two.
 */
#include "psip/guide_pids.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "psip/section.h"

namespace tolvane::psip::detail {
namespace {

constexpr std::uint32_t kLowestGuidePid = 0x0010;
constexpr std::uint32_t kHighestGuidePid = 0x1FFA;

struct GuidePid {
    std::uint32_t pid;  // full value: may lie past 0x1FFF, where it would wrap
    std::string table;  // "EIT-3", "ETT-0"
};

std::string hex_pid(std::uint32_t pid) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(pid));
    return buf;
}

// Reached only for PIDs outside 0x0010..0x1FFA; the base PID falls there and gets its own text. A
// PID of 0x2005 is reported as sent on 0x0005.
std::string range_problem(const GuidePid& use) {
    const std::string head = use.table + " PID " + hex_pid(use.pid);
    if (use.pid == PSIP_BASE_PID)
        return head + " collides with the base PID of the STT, MGT and TVCT";
    if (use.pid > 0x1FFF)
        return head + " is past 0x1FFF and would be sent on PID " + hex_pid(use.pid & 0x1FFF) +
               "; guide PIDs must lie in 0x0010-0x1FFA";
    return head + " is outside 0x0010-0x1FFA";
}

std::string channel_roles(const ChannelProfile& channel, std::uint32_t pid) {
    std::string roles;
    auto add = [&](const char* role, std::uint16_t value) {
        // A zero PID counts as unset and never matches. Several matching roles are joined, as in
        // "PCR/video".
        if (value == 0 || value != pid) return;
        if (!roles.empty()) roles += "/";
        roles += role;
    };
    add("PMT", channel.pmt_pid);
    add("PCR", channel.pcr_pid);
    add("video", channel.video_pid);
    add("audio", channel.audio_pid);
    return roles;
}

}  // namespace

void check_guide_pids(const PsipSettings& settings, const std::vector<ChannelProfile>& channels,
                      std::vector<std::string>& problems) {
    if (!settings.send_eit) return;
    std::vector<GuidePid> uses;
    // Each sum is kept in GuidePid's 32-bit field, so a start near 0x1FFF is reported as past
    // 0x1FFF rather than wrapped.
    for (std::uint32_t k = 0; k < settings.eit_count; ++k) {
        uses.push_back({settings.eit_start_pid + k, "EIT-" + std::to_string(k)});
        if (settings.ett_enabled)
            uses.push_back({settings.ett_start_pid + k, "ETT-" + std::to_string(k)});
    }

    // The map points into `uses`, which no longer grows, so its pointers stay valid.
    std::unordered_map<std::uint32_t, const GuidePid*> first_use;
    for (const GuidePid& use : uses) {
        if (use.pid < kLowestGuidePid || use.pid > kHighestGuidePid) {
            problems.push_back(range_problem(use));
            // An out-of-range PID is not checked further for repeats or channel collisions.
            continue;
        }
        auto [it, inserted] = first_use.emplace(use.pid, &use);
        if (!inserted) {
            problems.push_back(use.table + " PID " + hex_pid(use.pid) + " collides with " +
                               it->second->table + " on the same PID");
            // A repeat is not compared with the channels again, since its first use already was.
            continue;
        }
        for (const ChannelProfile& channel : channels) {
            // Only enabled channels count.
            if (!channel.enabled) continue;
            const std::string roles = channel_roles(channel, use.pid);
            if (!roles.empty())
                problems.push_back(use.table + " PID " + hex_pid(use.pid) + " collides with the " +
                                   roles + " PID of channel " + channel.name);
        }
    }
}

}  // namespace tolvane::psip::detail
