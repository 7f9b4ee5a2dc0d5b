// Builds the built-in workbooks with libxlsxwriter and saves them on request.

#include "importer/schedule_workbooks.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "importer/schedule_workbooks_content.h"
#include "state/app_state.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace {

constexpr lxw_color_t title_fill = 0x0F4C81;
constexpr lxw_color_t header_fill = 0xFF8400;
constexpr lxw_color_t frame = 0x8CA6BA;
constexpr lxw_color_t header_bottom = 0xD36D00;
constexpr lxw_color_t note_text = 0x7A4A00;
constexpr lxw_color_t note_fill = 0xFFF2CC;
constexpr lxw_color_t label_text = 0x17324D;
constexpr lxw_color_t label_fill = 0xDCEAF5;
constexpr lxw_color_t cell_text_colour = 0x17212B;
constexpr lxw_color_t cell_line = 0xD9E2EA;
constexpr lxw_color_t white = 0xFFFFFF;

lxw_format* base_format(lxw_workbook* workbook) {
    lxw_format* format = workbook_add_format(workbook);
    format_set_font_name(format, "Carlito");
    format_set_font_size(format, 11);
    return format;
}

lxw_format* filled(lxw_workbook* workbook, lxw_color_t font, lxw_color_t fill, bool bold) {
    lxw_format* format = base_format(workbook);
    format_set_font_color(format, font);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, fill);
    if (bold) format_set_bold(format);
    return format;
}

void border(lxw_format* format, void (*side)(lxw_format*, uint8_t),
            void (*colour)(lxw_format*, lxw_color_t), uint8_t style, lxw_color_t value) {
    side(format, style);
    colour(format, value);
}

lxw_format* title_format(lxw_workbook* workbook) {
    lxw_format* format = filled(workbook, white, title_fill, true);
    format_set_font_size(format, 18);
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

lxw_format* header_format(lxw_workbook* workbook) {
    lxw_format* format = filled(workbook, white, header_fill, true);
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

// Time labels (Schedule) and step numbers (Instructions).
lxw_format* label_format(lxw_workbook* workbook, bool last_row, bool thin_grid) {
    lxw_format* format = filled(workbook, label_text, label_fill, true);
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    border(format, format_set_left, format_set_left_color, LXW_BORDER_MEDIUM, frame);
    if (thin_grid) {
        border(format, format_set_top, format_set_top_color, LXW_BORDER_THIN, cell_line);
        border(format, format_set_right, format_set_right_color, LXW_BORDER_THIN, cell_line);
        border(format, format_set_bottom, format_set_bottom_color, LXW_BORDER_THIN, cell_line);
    }
    if (last_row) border(format, format_set_bottom, format_set_bottom_color, LXW_BORDER_MEDIUM, frame);
    return format;
}

// Program cells (Schedule) and instruction texts (Instructions).
lxw_format* body_format(lxw_workbook* workbook, bool right_edge, bool last_row, bool thin_grid) {
    lxw_format* format = filled(workbook, cell_text_colour, white, false);
    format_set_text_wrap(format);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    if (thin_grid) {
        border(format, format_set_top, format_set_top_color, LXW_BORDER_THIN, cell_line);
        border(format, format_set_left, format_set_left_color, LXW_BORDER_THIN, cell_line);
        border(format, format_set_right, format_set_right_color, LXW_BORDER_THIN, cell_line);
        border(format, format_set_bottom, format_set_bottom_color, LXW_BORDER_THIN, cell_line);
    }
    if (right_edge) border(format, format_set_right, format_set_right_color, LXW_BORDER_MEDIUM, frame);
    if (last_row) border(format, format_set_bottom, format_set_bottom_color, LXW_BORDER_MEDIUM, frame);
    return format;
}

const char* day_names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Rows are written top to bottom: the writer streams each row as it goes.
void write_schedule_sheet(lxw_workbook* workbook, const ScheduleWorkbookTexts& texts, bool demo) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Schedule");
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_column(sheet, 0, 0, 16, nullptr);
    worksheet_set_column(sheet, 1, 7, 23, nullptr);

    worksheet_set_row(sheet, 0, 32, nullptr);
    worksheet_merge_range(sheet, 0, 0, 0, 7, texts.schedule_title, title_format(workbook));

    lxw_format* note = filled(workbook, note_text, note_fill, false);
    format_set_text_wrap(note);
    format_set_align(note, LXW_ALIGN_VERTICAL_CENTER);
    worksheet_merge_range(sheet, 1, 0, 1, 7, texts.schedule_note, note);

    lxw_format* header = header_format(workbook);
    border(header, format_set_top, format_set_top_color, LXW_BORDER_MEDIUM, frame);
    border(header, format_set_bottom, format_set_bottom_color, LXW_BORDER_MEDIUM, header_bottom);
    worksheet_write_string(sheet, 3, 0, "Central", header);
    for (int day = 0; day < 7; ++day) {
        worksheet_write_string(sheet, 3, static_cast<lxw_col_t>(day + 1), day_names[day], header);
    }

    lxw_format* label = label_format(workbook, false, true);
    lxw_format* label_last = label_format(workbook, true, true);
    lxw_format* body = body_format(workbook, false, false, true);
    lxw_format* body_right = body_format(workbook, true, false, true);
    lxw_format* body_last = body_format(workbook, false, true, true);
    lxw_format* body_last_right = body_format(workbook, true, true, true);
    for (int slot = 0; slot < 48; ++slot) {
        const auto row = static_cast<lxw_row_t>(4 + slot);
        const bool last = slot == 47;
        worksheet_set_row(sheet, row, 22, nullptr);
        worksheet_write_string(sheet, row, 0, half_hour_label(slot).c_str(), last ? label_last : label);
        const std::string program = demo ? demo_program(slot) : template_program(slot);
        for (int day = 0; day < 7; ++day) {
            lxw_format* format = day == 6 ? (last ? body_last_right : body_right) : (last ? body_last : body);
            const auto column = static_cast<lxw_col_t>(day + 1);
            if (program.empty()) worksheet_write_blank(sheet, row, column, format);
            else worksheet_write_string(sheet, row, column, program.c_str(), format);
        }
    }
}

void write_instructions_sheet(lxw_workbook* workbook, const ScheduleWorkbookTexts& texts) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Instructions");
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    worksheet_set_column(sheet, 0, 0, 11, nullptr);
    worksheet_set_column(sheet, 1, 1, 78, nullptr);

    worksheet_merge_range(sheet, 0, 0, 0, 5, texts.instructions_title, title_format(workbook));

    lxw_format* step_header = header_format(workbook);
    border(step_header, format_set_top, format_set_top_color, LXW_BORDER_MEDIUM, frame);
    border(step_header, format_set_left, format_set_left_color, LXW_BORDER_MEDIUM, frame);
    lxw_format* text_header = header_format(workbook);
    border(text_header, format_set_top, format_set_top_color, LXW_BORDER_MEDIUM, frame);
    border(text_header, format_set_right, format_set_right_color, LXW_BORDER_MEDIUM, frame);
    worksheet_write_string(sheet, 2, 0, "Step", step_header);
    worksheet_write_string(sheet, 2, 1, "Instruction", text_header);

    lxw_format* number = label_format(workbook, false, false);
    lxw_format* number_last = label_format(workbook, true, false);
    lxw_format* text = body_format(workbook, true, false, false);
    lxw_format* text_last = body_format(workbook, true, true, false);
    for (int step = 0; step < 8; ++step) {
        const auto row = static_cast<lxw_row_t>(3 + step);
        const bool last = step == 7;
        worksheet_set_row(sheet, row, 34, nullptr);
        worksheet_write_number(sheet, row, 0, step + 1, last ? number_last : number);
        worksheet_write_string(sheet, row, 1, texts.steps[static_cast<std::size_t>(step)], last ? text_last : text);
    }

    lxw_format* closing = filled(workbook, note_text, note_fill, true);
    format_set_text_wrap(closing);
    format_set_align(closing, LXW_ALIGN_VERTICAL_CENTER);
    worksheet_set_row(sheet, 11, 36, nullptr);
    worksheet_merge_range(sheet, 11, 0, 11, 5, texts.closing_note, closing);
}

// Reads one member of the written package.
std::optional<std::string> read_member(zip_t* archive, const char* name) {
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (file == nullptr) return std::nullopt;
    std::string data;
    char buffer[8192];
    zip_int64_t got;
    while ((got = zip_fread(file, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(got));
    zip_fclose(file);
    if (got < 0) return std::nullopt;
    return data;
}

bool insert_before(std::string& text, std::string_view closing_tag, std::string_view addition) {
    const std::size_t at = text.rfind(closing_tag);
    if (at == std::string::npos) return false;
    text.insert(at, addition);
    return true;
}

// The writer leaves out the shared-strings part when every text is written
// into its cell; the package carries it all the same, empty, with its
// relationship and content type.
Status add_empty_shared_strings(const std::filesystem::path& path) {
    int code = 0;
    zip_t* archive = zip_open(platform::path_to_utf8(path).c_str(), 0, &code);
    if (archive == nullptr) return fail("the written workbook cannot be reopened");
    auto types = read_member(archive, "[Content_Types].xml");
    auto relationships = read_member(archive, "xl/_rels/workbook.xml.rels");
    if (!types || !relationships ||
        !insert_before(*types, "</Types>",
                       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>") ||
        !insert_before(*relationships, "</Relationships>",
                       "<Relationship Id=\"rIdSharedStrings\" Type=\"http://schemas.openxmlformats.org/"
                       "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>")) {
        zip_discard(archive);
        return fail("the written workbook is incomplete");
    }
    static const std::string shared_strings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" "
        "uniqueCount=\"0\"/>";
    // The archive reads these buffers when it is closed below.
    const std::pair<const char*, const std::string*> members[] = {
        {"[Content_Types].xml", &*types},
        {"xl/_rels/workbook.xml.rels", &*relationships},
        {"xl/sharedStrings.xml", &shared_strings},
    };
    for (const auto& [name, data] : members) {
        zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
        if (source == nullptr || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return fail("the written workbook cannot be completed");
        }
    }
    if (zip_close(archive) != 0) {
        const std::string text = zip_strerror(archive);
        zip_discard(archive);
        return fail(text);
    }
    return success();
}

Status write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
    std::FILE* file = platform::open_file(path, "wb");
    if (file == nullptr) return fail(std::strerror(errno));
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const int write_errno = errno;
    if (written != bytes.size()) {
        std::fclose(file);
        return fail(std::strerror(write_errno != 0 ? write_errno : EIO));
    }
    if (std::fclose(file) != 0) return fail(std::strerror(errno));
    return success();
}

struct SaveTexts {
    ScheduleWorkbook which;
    const char* suggested_name;
    const char* saved_status;
    const char* saved_log;
    const char* failed_status;
    const char* failed_log;
};

void save_workbook(AppState& state, OperationLogger log, const SaveTexts& texts) {
    const auto path = platform::save_file_dialog({{"Excel workbook", {"xlsx"}}}, texts.suggested_name);
    if (!path) return;
    auto bytes = schedule_workbook_bytes(texts.which);
    Status written = bytes ? write_whole_file(*path, *bytes) : Status(fail(bytes.error()));
    if (written) {
        state.status_message = texts.saved_status + platform::path_to_utf8(*path) + ".";
        if (log != nullptr) log(state, texts.saved_log + platform::path_to_utf8(*path));
    } else {
        state.status_message = texts.failed_status + written.error();
        if (log != nullptr) log(state, texts.failed_log + written.error());
    }
}

}  // namespace

Result<std::string> schedule_workbook_bytes(ScheduleWorkbook which) {
    // A private temporary file for the writer, removed again afterwards.
    auto path = platform::create_temporary_file("tolvane-workbook-");
    if (!path) return fail(path.error());
    const std::string folder = platform::path_to_utf8(path->parent_path());
    lxw_workbook_options options{};
    // Streaming mode writes every text straight into its cell (inline strings).
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder.c_str());
    lxw_workbook* workbook = workbook_new_opt(platform::path_to_utf8(*path).c_str(), &options);
    if (workbook == nullptr) {
        std::filesystem::remove(*path);
        return fail("the workbook writer could not start");
    }
    const bool demo = which == ScheduleWorkbook::DemoSchedule;
    const ScheduleWorkbookTexts& texts = demo ? demo_schedule_texts : weekly_template_texts;
    write_schedule_sheet(workbook, texts, demo);
    write_instructions_sheet(workbook, texts);
    const lxw_error closed = workbook_close(workbook);
    Status completed = closed == LXW_NO_ERROR ? add_empty_shared_strings(*path) : success();
    std::string bytes;
    if (closed == LXW_NO_ERROR && completed) {
        std::ifstream in(*path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
    if (closed != LXW_NO_ERROR) return fail(lxw_strerror(closed));
    if (!completed) return fail(completed.error());
    if (bytes.empty()) return fail("the workbook writer produced no data");
    return bytes;
}

void save_schedule_template_workbook(AppState& state, OperationLogger log) {
    save_workbook(state, log,
                  {ScheduleWorkbook::WeeklyTemplate, "Tolvane-Weekly-Schedule-Template.xlsx",
                   "Schedule template saved to ", "SCHEDULE TEMPLATE SAVED — ",
                   "Could not save schedule template: ", "TEMPLATE SAVE FAILED — "});
}

void save_demo_schedule_workbook(AppState& state, OperationLogger log) {
    save_workbook(state, log,
                  {ScheduleWorkbook::DemoSchedule, "Tolvane-Demo-Schedule.xlsx", "Demo schedule saved to ",
                   "DEMO SCHEDULE SAVED — ", "Could not save demo schedule: ", "DEMO SCHEDULE SAVE FAILED — "});
}

}  // namespace tolvane
