/*
 * Reads one named stream out of a compound file held in memory. read_header checks the header,
 * collects the allocation-table sectors from the header's 109 slots and the DIFAT chain, and loads
 * the table; read_compound_stream then gathers the directory through that table, searches the
 * root's children for a stream entry of the wanted name, and gathers its bytes from regular
 * sectors or, below 4096 bytes, from 64-byte sectors of the mini stream through the mini table.
 * gather_chain walks every chain for both sector sizes and marks each unit it visits, so a looping
 * chain fails instead of running forever.
 */
#include "importer/sheet_cfb.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvane {
namespace {

constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Marks an absent sibling or child link in a directory entry.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderEntries = 109;  // DIFAT entries held in the header
constexpr std::size_t kEntrySize = 128;      // one directory entry
constexpr std::size_t kMiniSectorSize = 64;
// Streams shorter than this many bytes live in the mini stream.
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

// No bounds check: every caller passes an offset already known to lie within data.
std::uint16_t le16(std::string_view data, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      (static_cast<unsigned char>(data[at + 1]) << 8));
}

std::uint32_t le32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(le16(data, at)) | (static_cast<std::uint32_t>(le16(data, at + 2)) << 16);
}

// The file seen as numbered sectors after the header; the last one may be
// short when the writer did not pad the file.
struct Sectors {
    std::string_view file;
    std::size_t size = 512;   // bytes per sector
    std::size_t count = 0;    // sectors present in the file, whole or partial

    std::string_view at(std::uint32_t n) const {
        // Sector n starts one sector past the file start because the header takes that place: 512
        // bytes in version 3, a whole 4096-byte sector in version 4 of which only the first 512
        // bytes are read.
        const std::size_t offset = (static_cast<std::size_t>(n) + 1) * size;
        // n below count keeps offset inside the file; the last sector may come back shorter than
        // size.
        return file.substr(offset, std::min(size, file.size() - offset));
    }
};

// Follows a chain of `units` through `table`: `wanted` bytes of it, or, when
// `wanted` is none, every unit up to the end-of-chain mark. A chain that
// leaves the units, visits one twice or ends early fails.
template <typename UnitAt>
Result<std::string> gather_chain(const std::vector<std::uint32_t>& table, std::size_t unit_count,
                                 std::size_t unit_size, UnitAt unit_at, std::uint32_t start,
                                 std::optional<std::uint64_t> wanted) {
    // Rejects before reserving, so a large size in a directory entry cannot make reserve ask for
    // more than the units could supply.
    if (wanted && *wanted > static_cast<std::uint64_t>(unit_count) * unit_size) {
        return fail("a stream is longer than the file");
    }
    std::string out;
    if (wanted) out.reserve(static_cast<std::size_t>(*wanted));
    std::vector<bool> visited(unit_count, false);
    std::uint32_t n = start;
    for (;;) {
        // With a length the walk ends once enough bytes are gathered, whatever the table links to
        // next; without one, only the end-of-chain mark ends it.
        if (wanted && out.size() >= *wanted) break;
        if (!wanted && n == kEndOfChain) break;
        // The end-of-chain mark exceeds every valid unit number, so meeting it while bytes are
        // still wanted lands here as a chain ending early. table may be shorter than unit_count
        // when the allocation table covers fewer sectors than the file holds.
        if (n >= unit_count || n >= table.size()) {
            return fail(n == kEndOfChain ? "a sector chain ends early" : "a sector chain leaves the file");
        }
        if (visited[n]) return fail("a sector chain loops");
        visited[n] = true;
        const std::string_view data = unit_at(n);
        // A short unit is accepted only when it supplies the last wanted bytes: 1000 bytes over
        // 512-byte sectors need only 488 from the second, so a 488-byte tail sector suffices.
        if (data.size() < unit_size && (!wanted || out.size() + data.size() < *wanted)) {
            return fail("the file is cut short");
        }
        // Takes only what is still wanted from the last unit, so out ends at exactly wanted bytes.
        const std::size_t take = wanted ? std::min<std::uint64_t>(data.size(), *wanted - out.size()) : data.size();
        out.append(data.substr(0, take));
        n = table[n];
    }
    return out;
}

struct Container {
    Sectors sectors;
    std::vector<std::uint32_t> fat;
    std::uint32_t directory_start = 0;
    std::uint32_t mini_fat_start = kEndOfChain;
    bool version_4 = false;

    Result<std::string> chain(std::uint32_t start, std::optional<std::uint64_t> wanted) const {
        return gather_chain(fat, sectors.count, sectors.size, [this](std::uint32_t n) { return sectors.at(n); },
                            start, wanted);
    }
};

Result<Container> read_header(std::string_view file) {
    // The length check comes before any header field is read at a fixed offset.
    if (!has_compound_file_signature(file) || file.size() < 512) return fail("the file is no compound file");
    // 0xFFFE at 0x1C is the byte-order mark; 0x1E holds the sector size as a power of two (9 for
    // 512, 12 for 4096) and 0x20 the mini-sector shift, which must be 6.
    if (le16(file, 0x1C) != 0xFFFE) return fail("the compound file header is broken");
    const std::uint16_t shift = le16(file, 0x1E);
    if ((shift != 9 && shift != 12) || le16(file, 0x20) != 6) return fail("the compound file header is broken");
    Container c;
    c.version_4 = shift == 12;
    c.sectors.file = file;
    c.sectors.size = std::size_t{1} << shift;
    // Rounds up the bytes after the first sector: a 1512-byte file with 512-byte sectors has (1000
    // + 511) / 512 = 2 sectors, the second 488 bytes long.
    c.sectors.count = file.size() > c.sectors.size ? (file.size() - c.sectors.size + c.sectors.size - 1) / c.sectors.size : 0;
    c.directory_start = le32(file, 0x30);
    c.mini_fat_start = le32(file, 0x3C);

    // The sectors of the allocation table: first those listed in the header,
    // then those of the DIFAT chain.
    const std::uint32_t fat_sectors = le32(file, 0x2C);
    // Bounds both the reserve below and the DIFAT walk to what the file can hold.
    if (fat_sectors > c.sectors.count) return fail("the sector table is larger than the file");
    std::vector<std::uint32_t> fat_list;
    fat_list.reserve(fat_sectors);
    for (std::size_t i = 0; i < kHeaderEntries && fat_list.size() < fat_sectors; ++i) {
        fat_list.push_back(le32(file, 0x4C + 4 * i));
    }
    std::uint32_t difat = le32(file, 0x44);
    std::vector<bool> visited(c.sectors.count, false);
    // Each DIFAT sector holds size / 4 sector numbers, the last of which links to the next DIFAT
    // sector: 127 table sectors per 512-byte DIFAT sector.
    const std::size_t per_difat = c.sectors.size / 4 - 1;
    while (fat_list.size() < fat_sectors) {
        if (difat >= c.sectors.count) return fail("the sector table list leaves the file");
        if (visited[difat]) return fail("the sector table list loops");
        visited[difat] = true;
        const std::string_view data = c.sectors.at(difat);
        // DIFAT sectors must be whole, since the link to the next one sits in their last four
        // bytes.
        if (data.size() < c.sectors.size) return fail("the file is cut short");
        for (std::size_t i = 0; i < per_difat && fat_list.size() < fat_sectors; ++i) {
            fat_list.push_back(le32(data, 4 * i));
        }
        difat = le32(data, 4 * per_difat);
    }
    c.fat.reserve(fat_list.size() * (c.sectors.size / 4));
    for (const std::uint32_t sector : fat_list) {
        if (sector >= c.sectors.count) return fail("the sector table leaves the file");
        const std::string_view data = c.sectors.at(sector);
        // A short last sector adds only its whole four-byte entries.
        for (std::size_t at = 0; at + 4 <= data.size(); at += 4) c.fat.push_back(le32(data, at));
    }
    return c;
}

struct Entry {
    std::string name;  // ASCII only; other characters as '?'
    std::uint8_t type = 0;
    std::uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

Entry entry_at(std::string_view directory, std::size_t index, bool version_4) {
    // Every caller passes an index below the directory size divided by 128, so raw is always a
    // whole entry.
    const std::string_view raw = directory.substr(index * kEntrySize, kEntrySize);
    Entry e;
    // The length at 0x40 counts bytes including the terminating zero and is capped at the 64-byte
    // name field; a length of 0 or 1 reads no name.
    const std::size_t name_bytes = std::min<std::size_t>(le16(raw, 0x40), 64);
    for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
        const std::uint16_t unit = le16(raw, i);
        if (unit == 0) break;
        e.name += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    e.type = static_cast<std::uint8_t>(raw[0x42]);
    e.left = le32(raw, 0x44);
    e.right = le32(raw, 0x48);
    e.child = le32(raw, 0x4C);
    e.start = le32(raw, 0x74);
    // Version 3 files may leave garbage in the high half of the size.
    e.size = le32(raw, 0x78) | (version_4 ? static_cast<std::uint64_t>(le32(raw, 0x7C)) << 32 : 0);
    return e;
}

// Letters compare without case; any other byte, including the '?' put for non-ASCII units, must
// match exactly.
bool same_ascii_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool has_compound_file_signature(std::string_view file) { return file.substr(0, kSignature.size()) == kSignature; }

Result<std::string> read_compound_stream(std::string_view file, std::string_view name) {
    auto container = read_header(file);
    if (!container) return fail(container.error());
    auto directory = container->chain(container->directory_start, std::nullopt);
    if (!directory) return fail(directory.error());
    // Trailing bytes short of a whole entry are ignored.
    const std::size_t entries = directory->size() / kEntrySize;
    if (entries == 0) return fail("the directory is empty");
    const Entry root = entry_at(*directory, 0, container->version_4);
    // Entry 0 must be the root; its start and size locate the mini stream below.
    if (root.type != kRootEntry) return fail("the directory has no root entry");

    // The root's children form a tree through their left and right links.
    std::optional<Entry> found;
    std::vector<bool> visited(entries, false);
    // Depth-first over the sibling tree with an explicit stack; child links of the visited entries
    // are not followed, so only streams directly inside the root are found, and an entry reached
    // twice fails.
    std::vector<std::uint32_t> pending{root.child};
    while (!pending.empty() && !found) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoEntry) continue;
        if (id >= entries) return fail("the directory is broken");
        if (visited[id]) return fail("the directory loops");
        visited[id] = true;
        Entry entry = entry_at(*directory, id, container->version_4);
        // The first matching stream ends the search; storages and other entry types of that name
        // are passed over.
        if (entry.type == kStreamEntry && same_ascii_name(entry.name, name)) found = std::move(entry);
        pending.push_back(entry.left);
        pending.push_back(entry.right);
    }
    if (!found) return fail("the file holds no " + std::string(name) + " stream");

    // Streams of 4096 bytes or more come from regular sectors, exactly size bytes long.
    if (found->size >= kMiniStreamCutoff) return container->chain(found->start, found->size);

    // Small streams live in the mini stream, whose 64-byte sectors are listed
    // in the mini allocation table.
    if (found->size == 0) return std::string();
    // The root entry's own chain of regular sectors is the mini stream.
    auto mini_stream = container->chain(root.start, root.size);
    if (!mini_stream) return fail(mini_stream.error());
    // Read to the end-of-chain mark; when the header's mini table start is that mark, the table
    // comes back empty and any small stream then fails in gather_chain.
    auto mini_fat_bytes = container->chain(container->mini_fat_start, std::nullopt);
    if (!mini_fat_bytes) return fail(mini_fat_bytes.error());
    std::vector<std::uint32_t> mini_fat;
    mini_fat.reserve(mini_fat_bytes->size() / 4);
    for (std::size_t at = 0; at + 4 <= mini_fat_bytes->size(); at += 4) mini_fat.push_back(le32(*mini_fat_bytes, at));
    const std::string_view mini = *mini_stream;
    // Counts a partial last mini sector, which gather_chain accepts only as the final piece of the
    // stream.
    const std::size_t mini_count = (mini.size() + kMiniSectorSize - 1) / kMiniSectorSize;
    return gather_chain(
        mini_fat, mini_count, kMiniSectorSize,
        [mini](std::uint32_t n) { return mini.substr(static_cast<std::size_t>(n) * kMiniSectorSize, kMiniSectorSize); },
        found->start, found->size);
}

}  // namespace tolvane
