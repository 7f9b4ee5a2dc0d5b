/*
 * Turns worksheet cells into the weekly grid's time slots. collect_grid_rows hands over the
 * sheet's rows, cell_text renders any cell as trimmed text, and collect_grid_slots walks the rows
 * top to bottom, reading each first cell as a time, either from a stored time value or from a
 * label through parse_grid_time_label, and copying the next seven cells as day texts. A meridiem
 * flag carried from row to row lets unmarked labels take AM or PM from the rows above.
 */
#include "importer/weekly_grid_cells.h"

#include <charconv>
#include <cmath>

#include "config/text.h"

namespace tolvane {
namespace {

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Reads 1 or 2 digits at `pos`.
std::optional<int> read_number(std::string_view text, std::size_t& pos) {
    int value = 0;
    std::size_t digits = 0;
    // At most two digits are taken, so "123:00" reads 12 and then fails at the 3 where a colon
    // should be.
    while (pos < text.size() && digits < 2 && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// A time value of the sheet (a fraction of a day) as hour and minute; seconds
// are dropped after rounding away the float error of the stored fraction.
std::optional<GridTimeOfDay> time_of_day_value(const SheetCell& cell) {
    // Written as !(x >= 0) and !(x < 1) so that NaN fails too.
    if (cell.kind != SheetCellKind::DateTime || !(cell.number >= 0) || !(cell.number < 1)) {
        return std::nullopt;
    }
    // Rounded to whole seconds: 0.5208333 of a day is 45000 s, which gives 12:30.
    const auto seconds = static_cast<long>(std::lround(cell.number * 86400.0));
    // A fraction just under 1 can round to a full day: 0.999995 gives 86400 s and is refused
    // rather than read as 24:00.
    if (seconds >= 86400) return std::nullopt;
    return GridTimeOfDay{static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60)};
}

}  // namespace

std::vector<GridRow> collect_grid_rows(const SheetGrid& grid) { return grid.rows; }
std::vector<GridRow> collect_grid_rows(SheetGrid&& grid) { return std::move(grid.rows); }

std::string cell_text(const SheetCell* cell) {
    if (cell == nullptr) return {};
    switch (cell->kind) {
    case SheetCellKind::Text:
    case SheetCellKind::Error:
        // Valid UTF-8 is trimmed as it is; anything else is sanitized first.
        if (is_valid_utf8(cell->text)) return std::string(trim_white_space(cell->text));
        return std::string(trim_white_space(sanitize_utf8(cell->text)));
    case SheetCellKind::Boolean:
        return cell->number != 0 ? "true" : "false";
    case SheetCellKind::Number:
    case SheetCellKind::DateTime: {
        if (!std::isfinite(cell->number)) return cell->number > 0 ? "inf" : cell->number < 0 ? "-inf" : "NaN";
        // The shortest digits that read back as the same number, never in exponent form.
        char buffer[400];
        // The 400-byte buffer holds any finite double in fixed form, whose longest shortest-digit
        // output runs to a few hundred characters.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, cell->number,
                                                std::chars_format::fixed);
        if (error != std::errc()) return {};
        return std::string(buffer, end);
    }
    }
    return {};
}

std::optional<GridTimeOfDay> parse_grid_time_label(std::string_view text) {
    std::size_t pos = 0;
    const auto hour = read_number(text, pos);
    if (!hour || *hour < 1 || *hour > 12) return std::nullopt;
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    const auto minute = read_number(text, pos);
    if (!minute || *minute > 59) return std::nullopt;
    // The blank before AM/PM may be there or not.
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const std::string_view meridiem = text.substr(pos);
    // 12 AM becomes 0 and 12 PM stays 12: "12:30 PM" gives 0 + 12.
    int hour24 = *hour % 12;
    // The meridiem must match exactly, so the caller passes upper-cased text.
    if (meridiem == "PM") hour24 += 12;
    else if (meridiem != "AM") return std::nullopt;
    return GridTimeOfDay{hour24, *minute};
}

GridSlots collect_grid_slots(const std::vector<GridRow>& rows) {
    GridSlots found;
    bool afternoon = false;
    for (const GridRow& row : rows) {
        const SheetCell* first = !row.empty() && row[0] ? &*row[0] : nullptr;
        std::optional<GridTimeOfDay> time;
        if (first != nullptr && (time = time_of_day_value(*first))) {
            // A label the sheet stores as a time value carries its own meridiem,
            // exactly as the same time typed as "h:mm AM/PM" text would.
            afternoon = time->hour >= 12;
        } else {
            const std::string label = cell_text(first);
            // Rows with no label, or labelled "central" in any case, are skipped without touching
            // the meridiem.
            if (label.empty() || equals_ignore_ascii_case(label, "central")) continue;
            const std::string upper = ascii_upper(label);
            const bool has_pm = upper.find("PM") != std::string::npos;
            const bool has_am = upper.find("AM") != std::string::npos;
            // A PM turns the afternoon on, an AM turns it off, and neither keeps it: after "11:30
            // AM" and "12:00 PM", a "12:30" reads as 12:30 PM.
            afternoon = (afternoon || has_pm) && !has_am;
            std::string to_read = (has_am || has_pm) ? label : label + " " + (afternoon ? "PM" : "AM");
            time = parse_grid_time_label(ascii_upper(trim_white_space(to_read)));
            if (!time) continue;
        }
        // Rows past the limit are still counted, so the caller can report the total, but they are
        // not copied.
        if (++found.count > max_grid_slots) continue;
        GridSlot slot;
        slot.time = *time;
        for (std::size_t day = 0; day < 7; ++day) {
            // Column 0 holds the label, so Sunday to Saturday are columns 1 to 7; a missing cell
            // gives empty text.
            const std::size_t column = day + 1;
            slot.day_texts[day] = cell_text(column < row.size() && row[column] ? &*row[column] : nullptr);
        }
        found.slots.push_back(std::move(slot));
    }
    return found;
}

}  // namespace tolvane
