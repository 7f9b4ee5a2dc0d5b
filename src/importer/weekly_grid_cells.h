#pragma once
// How the weekly grid import sees a worksheet: its used area as rows of cells,
// each cell as trimmed text, and the half-hour slots found in those rows.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "importer/sheet_reader.h"

namespace tolvane {

using GridRow = std::vector<std::optional<SheetCell>>;

// The rows of the used area, top to bottom; each row starts at the area's
// leftmost column and holds its cells up to the last one present.
std::vector<GridRow> collect_grid_rows(const SheetGrid& grid);
std::vector<GridRow> collect_grid_rows(SheetGrid&& grid);  // takes the rows over

// The most time rows (slots) a weekly grid may hold: one per minute of the day.
constexpr std::size_t max_grid_slots = 1440;

// The longest title a grid cell may give its programs. A guide carries no more
// than 247 bytes of a title on air, and an extended text of a few kilobytes;
// a longer cell is no program title, and each of the month's dates would get
// its own copy of it.
constexpr std::size_t max_title_bytes = 4096;

// A cell's value as text, trimmed of Unicode white space: text as written, a
// number (date and time values included, as the serial number the sheet
// stores) in plain decimal form, a missing or empty cell as empty text.
std::string cell_text(const SheetCell* cell);

struct GridTimeOfDay {
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    bool operator==(const GridTimeOfDay&) const = default;
};

// One row of the grid that reads as a time of day, with the day texts of
// Sunday to Saturday (the row's 2nd to 8th cells).
struct GridSlot {
    GridTimeOfDay time;
    std::array<std::string, 7> day_texts;
};

// Reads a label as "%I:%M %p" or "%I:%M%p" (hour 1-12, one or two digits;
// minutes; AM or PM in upper case).
std::optional<GridTimeOfDay> parse_grid_time_label(std::string_view text);

// The slots of the rows, in row order, following the label rules: a label
// without AM or PM takes the meridiem of the nearest marked label above it.
// Only the first max_grid_slots are kept; rows beyond them that read as a time
// of day are counted, not copied, so a sheet of many thousand time rows costs
// no more than reading its labels.
struct GridSlots {
    std::vector<GridSlot> slots;
    std::size_t count = 0;  // all rows that read as a time of day
};
GridSlots collect_grid_slots(const std::vector<GridRow>& rows);

}  // namespace tolvane
