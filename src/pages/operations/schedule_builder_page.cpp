/*
 * Draws one channel's schedule as a month calendar beside a list of that day's programs, under a
 * toolbar that picks the channel, saves the blank and example workbooks and opens the import
 * window. Each frame, channel_events gathers the selected channel's events and per-day counts
 * once, and both the calendar and the day list read from that snapshot. Controls do not act while
 * they are drawn: they set flags in ScheduleBuilderRequests, and apply_schedule_builder_requests
 * carries those out after the whole page is drawn. The shown month is kept in state.import_year
 * and state.import_month, and the chosen day in state.schedule_day, which falls back to today when
 * it is unset.
 */
#include "pages/operations/schedule_builder_page.h"

#include <imgui.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/channel_profile.h"
#include "config/operations_log.h"
#include "importer/guide_queries.h"
#include "importer/guide_status_datetime.h"
#include "importer/schedule_workbooks.h"
#include "main/colours.h"
#include "main/fonts.h"
#include "main/input_widgets.h"
#include "main/page_frame.h"
#include "main/theme.h"
#include "main/widgets.h"
#include "pages/operations/program_details.h"
#include "pages/setup/value_lists.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// What the page's controls ask for while it is drawn; applied after the day list.
struct ScheduleBuilderRequests {
    bool template_workbook = false;
    bool demo_workbook = false;
    bool import_window = false;
    // A copy of the clicked event, so it stays valid however the guide vector changes; it is moved
    // into state.program_details_event when the requests are applied.
    std::optional<ScheduleEvent> open_program;
};

// The selected channel's events, as drawn in this frame.
struct ChannelEvents {
    std::string name;                          // the channel name N
    std::vector<const ScheduleEvent*> events;  // guide order
    // Keyed by start date only, so an event that runs past midnight is counted on the day it
    // starts and not on the next day.
    std::map<LocalDate, std::size_t> per_day;  // events by start date
};

// Matches events to the channel by name. When the selected index is out of range the name stays
// empty, and only events with an empty channel name would match. The stored pointers point into
// state.guide_events and are valid only while that vector is not changed.
ChannelEvents channel_events(const AppState& state) {
    ChannelEvents out;
    const auto& channels = state.config.channels;
    if (state.selected_channel_index < channels.size()) out.name = channels[state.selected_channel_index].name;
    for (const ScheduleEvent& event : state.guide_events) {
        if (event.channel != out.name) continue;
        out.events.push_back(&event);
        ++out.per_day[event.start.date()];
    }
    return out;
}

// Uses find rather than operator[], so looking up a day with no events returns 0 without inserting
// a new entry into the const map.
std::size_t events_on(const ChannelEvents& channel, const LocalDate& day) {
    const auto found = channel.per_day.find(day);
    return found == channel.per_day.end() ? 0 : found->second;
}

// Starts one step of a toolbar row, its orange label followed by its controls
// (controls_width wide), kept together on one line: beside the previous step, behind a
// vertical rule, when the step fits before the frame's inner edge (right); else at the
// start of a new line. The controls follow on the same line.
void toolbar_step(const char* label, float controls_width, bool first, float right) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    if (!first) {
        const float width = ui::text_size(label, FontFace::Bold, text_style_size(TextStyle::Body)).x + spacing +
                            controls_width;
        ImGui::SameLine();
        // The step needs its label, a gap, its controls, plus one point and a gap for the rule.
        // For example, with the cursor at 600, spacing 8, a width of 200 and right at 800, 600 + 1
        // + 8 + 200 = 809 is past the edge, so the step wraps to a new line with no rule.
        if (ImGui::GetCursorScreenPos().x + 1.0f + spacing + width > right) {
            ImGui::NewLine();
        } else {
            ui::vertical_rule();
            ImGui::SameLine();
        }
    }
    ImGui::AlignTextToFramePadding();
    ui::label(label, {0.0f, true, ui::kOrange, false, true});
    ImGui::SameLine();
}

// The combo width grows with ui_scale. Each later step passes the full width of its buttons, so
// the wrap test in toolbar_step keeps the label and its buttons together on one line.
void draw_schedule_toolbar(AppState& state, ScheduleBuilderRequests& requests) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = section_inner_span().right;
    const float combo_width = 240.0f * state.ui_scale;

    toolbar_step("1  CHANNEL", combo_width, true, right);
    const auto choices = channel_choices(state.config);
    const auto selected = selected_choice(choices, state.selected_channel_index);
    // This text is shown in the closed combo when no choice matches the selected index, for
    // example when no channels are configured.
    const std::string closed = selected ? choices[*selected].label : std::string("No channel configured");
    choice_combo("##schedule_builder_channel", closed, choices, &state.selected_channel_index, {combo_width, true});

    toolbar_step("2  GET A FILE", ui::button_size("Blank template").x + spacing + ui::button_size("Example schedule").x,
                 false, right);
    if (ui::button("Blank template")) requests.template_workbook = true;
    ImGui::SameLine();
    if (ui::button("Example schedule")) requests.demo_workbook = true;

    toolbar_step("3  IMPORT", ui::button_size("Import completed schedule...").x, false, right);
    if (ui::button("Import completed schedule...")) requests.import_window = true;
}

// The seven columns of the calendar grid: even widths, 12 points apart, filling the frame
// between its inner margins.
struct CalendarColumns {
    float left = 0.0f;
    float cell = 0.0f;
    float spacing = 12.0f;
    // Returns the left edge of a column. For example, with left 100, cell 50 and spacing 12,
    // column 3 starts at 100 + 3 × 62 = 286.
    float x(int column) const { return left + static_cast<float>(column) * (cell + spacing); }
};

// Puts the cursor at a column of the current row (column 0 starts a new row).
void move_to_column(const CalendarColumns& columns, int column) {
    if (column > 0) ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(columns.x(column), ImGui::GetCursorScreenPos().y));
}

void draw_calendar_section(AppState& state, const ChannelEvents& channel) {
    ui::label(month_name(state.import_month) + " " + std::to_string(state.import_year),
              {text_style_size(TextStyle::Heading), true, 0, false, true});
    ImGui::SameLine();
    if (ui::button("\xE2\x97\x80")) step_calendar_month(state.import_year, state.import_month, -1);
    ImGui::SameLine();
    if (ui::button("\xE2\x96\xB6")) step_calendar_month(state.import_year, state.import_month, +1);

    const int month = static_cast<int>(state.import_month);
    // A month outside 1-12 still gets its heading and arrows, but the weekday row and the grid are
    // not drawn.
    if (!is_valid_date(state.import_year, month, 1)) return;
    const SectionSpan span = section_inner_span();
    CalendarColumns columns;
    columns.left = span.left;
    // Seven cells and six gaps fill the span. For example, a span 506 wide gives (506 − 72) / 7 =
    // 62. The cell width is clamped to 1 so that a very narrow frame never gives a zero or
    // negative width.
    columns.cell = std::max(1.0f, (span.right - span.left - 6 * columns.spacing) / 7.0f);
    ImGui::PushID("schedule_calendar");
    // The 10-point y spacing sets the gap between rows. x positions are set directly by
    // move_to_column, and this is popped again after the grid.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(columns.spacing, 10.0f));
    static const char* const kLetters[7] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int i = 0; i < 7; ++i) {
        move_to_column(columns, i);
        ui::label(kLetters[i], {0.0f, true, ui::kGreyBlue, false, true});
    }
    const int blanks = calendar_leading_blanks(state.import_year, month);
    const int days = days_in_month(state.import_year, month);
    // n counts the blank cells first and then the days; n % 7 gives the column, and column 0
    // starts a new row. For example, with 3 blanks, day 1 is at n = 3 in column 3, and day 5 is at
    // n = 7, the start of the second row.
    for (int n = 0; n < blanks + days; ++n) {
        const int column = n % 7;
        move_to_column(columns, column);
        if (n < blanks) {
            // The blank cell still takes up a cell's width and a line's height, so the row keeps
            // its shape before the 1st.
            ImGui::Dummy(ImVec2(columns.cell, ImGui::GetTextLineHeight()));
            continue;
        }
        const int day = n - blanks + 1;
        const LocalDate date{state.import_year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
        const std::size_t count = events_on(channel, date);
        const bool selected = state.schedule_day && *state.schedule_day == date;
        const std::string text = std::to_string(day);
        ui::SelectableStyle style;
        style.bold = count > 0;
        // On the orange selection fill the number is drawn white, so it stays readable.
        style.colour = selected ? ui::kWhite : count > 0 ? ui::kOrange : ui::kGreyBlue;
        style.box = ImVec2(columns.cell, 0.0f);
        style.pad_with_spacing = false;  // a click between the cells (or frames) selects no day
        // The day list is drawn after the calendar, so a click here shows that day in the same
        // frame.
        if (ui::selectable(text, ("day_" + text).c_str(), selected, style)) state.schedule_day = date;
        ui::hover_text(std::to_string(count) + " guide events");
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// The on-air test uses a half-open interval: an event that ends exactly at now is not on air,
// while one that starts at now is.
void draw_day_program_row(const ScheduleEvent& event, const LocalDateTime& now, ScheduleBuilderRequests& requests) {
    const bool on_air = event.start <= now && now < event.end;
    ui::label(format_local_datetime_english(event.start, "%I:%M %p") + " \xE2\x80\x93 " +
                  format_local_datetime_english(event.end, "%I:%M %p"),
              {text_style_size(TextStyle::Monospace), false, on_air ? ui::kOrange : ui::kGreyBlue, true, true});
    ImGui::SameLine();
    // "{} min" stands at the row's right end, on one line; the title takes the room between.
    const std::string minutes = std::to_string(whole_minutes_between(event.start, event.end)) + " min";
    const float minutes_width = ImGui::CalcTextSize(minutes.c_str()).x;
    const float minutes_x = section_inner_span().right - minutes_width;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float title_text_width = 0.0f;
    {
        ScopedFont bold(FontFace::Bold, text_style_size(TextStyle::Body));
        title_text_width = ImGui::CalcTextSize(event.title.data(), event.title.data() + event.title.size(), false).x;
    }
    // room is the space left for the title before the minutes text, minus one gap. The title box
    // is its text width plus 8, but no wider than room and no narrower than 1. For example, with
    // minutes_x 700, spacing 8 and the cursor at 400, room is 292, so a 120-wide title gets a
    // 128-wide box.
    const float room = minutes_x - spacing - ImGui::GetCursorScreenPos().x;
    const ImVec2 title_size(std::max(1.0f, std::min(room, title_text_width + 8.0f)), 0.0f);
    if (ui::selectable(event.title, "program", false, {0.0f, true, 0, title_size})) requests.open_program = event;
    ImGui::SameLine();
    // Taking the max stops the minutes from being drawn over a title that has run past its room.
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, minutes_x), ImGui::GetCursorScreenPos().y));
    ui::label(minutes, {0.0f, false, ui::kGreyBlue, false, true});
}

void draw_day_section(AppState& state, const ChannelEvents& channel, ScheduleBuilderRequests& requests) {
    const LocalDateTime now = local_now_datetime();
    const LocalDate day = state.schedule_day ? *state.schedule_day : now.date();
    // Midnight of the day is built only so the heading can be formatted with the datetime
    // formatter.
    const LocalDateTime day_start{day.year, day.month, day.day, 0, 0, 0, 0};
    ui::label(format_local_datetime_english(day_start, "%A, %B %d"), {text_style_size(TextStyle::Heading), true, 0});
    ui::label(std::to_string(events_on(channel, day)) + " programs scheduled", {0.0f, false, ui::kGreyBlue});
    section_separator();

    std::vector<const ScheduleEvent*> today;
    for (const ScheduleEvent* event : channel.events) {
        // Only events that start on this day are listed, so an event that began the day before and
        // runs into this day does not appear here.
        if (event->start.date() == day) today.push_back(event);
    }
    sort_event_refs_by_start(today);
    const auto& channels = state.config.channels;
    // Each configured profile whose name matches gets its own heading and the same list of
    // programs. PushID(i) keeps their widget IDs apart. When no profile matches, nothing below the
    // separator is drawn.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const ChannelProfile& profile = channels[i];
        if (profile.name != channel.name) continue;
        ImGui::PushID(static_cast<int>(i));
        ui::label(std::to_string(profile.major) + "-" + std::to_string(profile.minor) + "  " +
                      std::string(channel_display_name(profile)),
                  {0.0f, true, ui::kOrange});
        if (today.empty()) ui::label("No guide data for this channel.", {0.0f, false, ui::kGreyBlue});
        for (std::size_t n = 0; n < today.size(); ++n) {
            // Each row's selectable uses the id "program", so the row index is pushed to keep
            // those IDs unique.
            ImGui::PushID(static_cast<int>(n));
            draw_day_program_row(*today[n], now, requests);
            ImGui::PopID();
        }
        ui::add_space(8.0f);
        ImGui::PopID();
    }
}

// This runs after the page has been drawn, so the saves and state changes happen outside the
// widget pass that asked for them.
void apply_schedule_builder_requests(AppState& state, ScheduleBuilderRequests& requests) {
    if (requests.template_workbook) save_schedule_template_workbook(state, log_operation);
    if (requests.demo_workbook) save_demo_schedule_workbook(state, log_operation);
    if (requests.import_window) state.import_dialog_open = true;
    if (requests.open_program) state.program_details_event = std::move(requests.open_program);
}

}  // namespace

std::string month_name(std::uint32_t month) {
    static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    // A number outside 1-12 is returned as its digits; for example, 13 gives "13".
    return month >= 1 && month <= 12 ? kMonths[month - 1] : std::to_string(month);
}

// Stepping back from month 1 gives month 12 of the previous year, and stepping forward from 12
// gives month 1 of the next year. A step of 0 counts as forward.
void step_calendar_month(std::int32_t& year, std::uint32_t& month, int step) {
    if (step < 0) {
        if (month <= 1) {
            month = 12;
            --year;
        } else {
            --month;
        }
    } else if (month >= 12) {
        month = 1;
        ++year;
    } else {
        ++month;
    }
}

// For example, a month whose 1st is a Wednesday gets weekday_of 2, and (2 + 1) % 7 = 3 blanks for
// Sunday, Monday and Tuesday. A Sunday gets 6, which gives 0 blanks.
int calendar_leading_blanks(std::int32_t year, int month) {
    // weekday_of counts Monday as 0; the calendar starts its weeks on Sunday.
    return (static_cast<int>(weekday_of({year, static_cast<std::uint8_t>(month), 1})) + 1) % 7;
}

void schedule_builder_page(AppState& state) {
    draw_page_header({"GUIDE WORKSPACE", 11.0f, "Schedule Builder", 30.0f,
                      "Prepare and review the program schedule assigned to each channel."});
    ui::add_space(12.0f);
    // An index left out of range, for example after a channel was removed, is reset to 0. With no
    // channels at all it is still out of range, so the channel name stays empty.
    if (state.selected_channel_index >= state.config.channels.size()) state.selected_channel_index = 0;
    // The channel is taken before the toolbar: a choice made there shows from the next frame.
    const ChannelEvents channel = channel_events(state);
    ScheduleBuilderRequests requests;

    begin_section_frame();
    draw_schedule_toolbar(state, requests);
    ui::add_space(6.0f);
    // The message counts the events gathered before the toolbar, so it matches the calendar and
    // the day list in this frame.
    if (!channel.events.empty()) {
        ui::wrapped_label(std::to_string(channel.events.size()) +
                              " programs are loaded for this channel. Select a date below to review or edit them.",
                          {0.0f, false, ui::kGreen});
    } else {
        ui::wrapped_label(
            "No schedule has been imported for this channel yet. Download a file, complete it, then import it here.",
            {0.0f, false, ui::kOrange});
    }
    end_section_frame();
    ui::add_space(10.0f);

    // Two equal stretch columns, with the calendar on the left and the day list on the right; they
    // are drawn only when BeginTable returns true.
    if (ImGui::BeginTable("schedule_builder_columns", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        begin_section_frame();
        draw_calendar_section(state, channel);
        end_section_frame();
        ImGui::TableNextColumn();
        begin_section_frame();
        draw_day_section(state, channel, requests);
        end_section_frame();
        ImGui::EndTable();
    }
    // The requests are applied last, so anything clicked in the toolbar or the day list acts only
    // after every section has been drawn.
    apply_schedule_builder_requests(state, requests);
}

}  // namespace tolvane
