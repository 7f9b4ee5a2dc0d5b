// Builds the built-in workbooks (an Office Open XML package written part by
// part into memory, once per run) and saves them on request.

#include "importer/schedule_workbooks.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "importer/schedule_workbooks_content.h"
#include "state/app_state.h"
#include "platform/file_dialog.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace tolvane {
namespace {

// Starts every package part except the theme part, which package_parts stores exactly as it is
// given.
constexpr const char* xml_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Namespace of the worksheet, workbook and shared-strings parts; styles_xml repeats it literally
// in its root element.
constexpr const char* main_namespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Bound to the r: prefix in the worksheet and workbook parts. With a slash added, it also begins
// each relationship type in package_parts.
constexpr const char* relationship_namespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Namespace of both relationship parts, _rels/.rels and xl/_rels/workbook.xml.rels.
constexpr const char* package_relationships = "http://schemas.openxmlformats.org/package/2006/relationships";

// The style sheet: Carlito throughout; the cell formats (xf) by index are
//  1 title, 2 note, 3 weekday header, 4 time label, 5 program cell,
//  6 program cell of the right edge, 7 and 8 "Step" and "Instruction" headers,
//  9 step number, 10 instruction, 11 and 12 the last step and instruction,
//  13 to 15 the last time label and program cells, 16 closing note.
constexpr const char* styles_xml =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="7"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)"
    R"(<font><b/><sz val="18"/><color rgb="FFFFFFFF"/><name val="Carlito"/><family val="2"/></font>)"
    R"(<font><sz val="11"/><color rgb="FF7A4A00"/><name val="Carlito"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><color rgb="FFFFFFFF"/><name val="Carlito"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><color rgb="FF17324D"/><name val="Carlito"/><family val="2"/></font>)"
    R"(<font><sz val="11"/><color rgb="FF17212B"/><name val="Carlito"/><family val="2"/></font>)"
    R"(<font><b/><sz val="11"/><color rgb="FF7A4A00"/><name val="Carlito"/><family val="2"/></font></fonts>)"
    R"(<fills count="7"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FF0F4C81"/><bgColor indexed="64"/></patternFill></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFF2CC"/><bgColor indexed="64"/></patternFill></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFF8400"/><bgColor indexed="64"/></patternFill></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFDCEAF5"/><bgColor indexed="64"/></patternFill></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFFFFFF"/><bgColor indexed="64"/></patternFill></fill></fills>)"
    R"(<borders count="14"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border><left/><right/><top style="medium"><color rgb="FF8CA6BA"/></top><bottom style="medium"><color rgb="FFD36D00"/></bottom><diagonal/></border>)"
    R"(<border><left style="medium"><color rgb="FF8CA6BA"/></left><right style="thin"><color rgb="FFD9E2EA"/></right><top style="thin"><color rgb="FFD9E2EA"/></top><bottom style="thin"><color rgb="FFD9E2EA"/></bottom><diagonal/></border>)"
    R"(<border><left style="thin"><color rgb="FFD9E2EA"/></left><right style="thin"><color rgb="FFD9E2EA"/></right><top style="thin"><color rgb="FFD9E2EA"/></top><bottom style="thin"><color rgb="FFD9E2EA"/></bottom><diagonal/></border>)"
    R"(<border><left style="thin"><color rgb="FFD9E2EA"/></left><right style="medium"><color rgb="FF8CA6BA"/></right><top style="thin"><color rgb="FFD9E2EA"/></top><bottom style="thin"><color rgb="FFD9E2EA"/></bottom><diagonal/></border>)"
    R"(<border><left style="medium"><color rgb="FF8CA6BA"/></left><right/><top style="medium"><color rgb="FF8CA6BA"/></top><bottom/><diagonal/></border>)"
    R"(<border><left/><right style="medium"><color rgb="FF8CA6BA"/></right><top style="medium"><color rgb="FF8CA6BA"/></top><bottom/><diagonal/></border>)"
    R"(<border><left style="medium"><color rgb="FF8CA6BA"/></left><right/><top/><bottom/><diagonal/></border>)"
    R"(<border><left/><right style="medium"><color rgb="FF8CA6BA"/></right><top/><bottom/><diagonal/></border>)"
    R"(<border><left style="medium"><color rgb="FF8CA6BA"/></left><right/><top/><bottom style="medium"><color rgb="FF8CA6BA"/></bottom><diagonal/></border>)"
    R"(<border><left/><right style="medium"><color rgb="FF8CA6BA"/></right><top/><bottom style="medium"><color rgb="FF8CA6BA"/></bottom><diagonal/></border>)"
    R"(<border><left style="medium"><color rgb="FF8CA6BA"/></left><right style="thin"><color rgb="FFD9E2EA"/></right><top style="thin"><color rgb="FFD9E2EA"/></top><bottom style="medium"><color rgb="FF8CA6BA"/></bottom><diagonal/></border>)"
    R"(<border><left style="thin"><color rgb="FFD9E2EA"/></left><right style="thin"><color rgb="FFD9E2EA"/></right><top style="thin"><color rgb="FFD9E2EA"/></top><bottom style="medium"><color rgb="FF8CA6BA"/></bottom><diagonal/></border>)"
    R"(<border><left style="thin"><color rgb="FFD9E2EA"/></left><right style="medium"><color rgb="FF8CA6BA"/></right><top style="thin"><color rgb="FFD9E2EA"/></top><bottom style="medium"><color rgb="FF8CA6BA"/></bottom><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="17"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="2" fillId="3" borderId="0" xfId="0" applyFont="1" applyFill="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="3" fillId="4" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="4" fillId="5" borderId="2" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="5" fillId="6" borderId="3" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="5" fillId="6" borderId="4" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="3" fillId="4" borderId="5" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="3" fillId="4" borderId="6" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="4" fillId="5" borderId="7" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="5" fillId="6" borderId="8" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="4" fillId="5" borderId="9" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="5" fillId="6" borderId="10" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="4" fillId="5" borderId="11" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>)"
    R"(<xf numFmtId="0" fontId="5" fillId="6" borderId="12" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="5" fillId="6" borderId="13" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>)"
    R"(<xf numFmtId="0" fontId="6" fillId="3" borderId="0" xfId="0" applyFont="1" applyFill="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/>)"
    R"(<tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/></styleSheet>)";

namespace xf {
// Indexes into the cellXfs list of styles_xml, counted from 0, where 0 is the default format. Each
// number must match the position of its xf element, so inserting or reordering an xf there shifts
// every index after it.
constexpr int title = 1, note = 2, header = 3, label = 4, program = 5, program_right = 6;
constexpr int step_header = 7, instruction_header = 8, step = 9, instruction = 10, last_step = 11;
constexpr int last_instruction = 12, last_label = 13, last_program = 14, last_program_right = 15;
constexpr int closing_note = 16;
}  // namespace xf

// Escapes only the three characters that matter inside element text. The results are placed only
// between tags (cell <t> and dc:title), never inside attribute values, so quotes pass through
// unchanged.
std::string escape_xml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Turns a zero-based column index into its letter: 0 gives A and 7 gives H. Only a single letter
// is produced, which covers columns A to H as used here.
std::string column_name(int column) { return std::string(1, static_cast<char>('A' + column)); }

// One worksheet part, written row by row.
struct SheetWriter {
    // Finished <row> elements, appended in the order begin_row is called.
    std::string rows;
    // The row being filled. It is empty when no row is open, which is how end_row knows there is
    // nothing to close.
    std::string row;
    // Number of the open row, used by reference to build cell addresses such as C7.
    int row_number = 0;

    // Closes any open row first, so callers simply start the next one. Rows must be begun in
    // ascending number. A skipped number, such as row 3 in both sheets, produces no element and is
    // left as an empty row.
    void begin_row(int number, int height = 0) {
        end_row();
        row_number = number;
        row = "<row r=\"" + std::to_string(number) + "\"";
        // A height of 0 leaves the row at the sheet's default height of 15; any other height is
        // made to stick by customHeight.
        if (height > 0) row += " ht=\"" + std::to_string(height) + "\" customHeight=\"1\"";
        row += ">";
    }
    // Does nothing when no row is open, which lets begin_row and part call it unconditionally.
    void end_row() {
        if (row.empty()) return;
        rows += row + "</row>";
        row.clear();
    }
    // Cell address in A1 form: column 2 of row 7 gives C7.
    std::string reference(int column) const { return column_name(column) + std::to_string(row_number); }
    // Writes the text inline (t=inlineStr) instead of through the shared strings part, so no
    // string table has to be built. The value is escaped before it is placed.
    void text(int column, std::string_view value, int style) {
        row += "<c r=\"" + reference(column) + "\" s=\"" + std::to_string(style) + "\" t=\"inlineStr\"><is><t>" +
               escape_xml(value) + "</t></is></c>";
    }
    // A numeric cell holds its value in <v> with no t attribute, which marks it as a number.
    void number(int column, int value, int style) {
        row += "<c r=\"" + reference(column) + "\" s=\"" + std::to_string(style) + "\"><v>" + std::to_string(value) +
               "</v></c>";
    }
    // A cell with a style but no value, so borders and fills still show on empty grid cells.
    void blank(int column, int style) {
        row += "<c r=\"" + reference(column) + "\" s=\"" + std::to_string(style) + "\"/>";
    }
    // A text in the first cell of a merged range; the covered cells carry the style.
    void merged(int last_column, std::string_view value, int style) {
        // Covered cells run from column 1 through last_column. The matching mergeCell range is
        // passed separately to part and must span the same columns.
        text(0, value, style);
        for (int column = 1; column <= last_column; ++column) blank(column, style);
    }

    // Closes the last row and wraps all rows in a worksheet element. dimension, columns and merges
    // are raw XML fragments from the caller. Grid lines are hidden, and only a sheet with selected
    // set is marked as the active tab. rows is never cleared, so part is called once, after the
    // last row.
    std::string part(const char* dimension, bool selected, const char* columns, const char* merges) {
        end_row();
        return std::string(xml_declaration) + "<worksheet xmlns=\"" + main_namespace + "\" xmlns:r=\"" +
               relationship_namespace + "\"><dimension ref=\"" + dimension +
               "\"/><sheetViews><sheetView showGridLines=\"0\"" + (selected ? " tabSelected=\"1\"" : "") +
               " workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols>" + columns +
               "</cols><sheetData>" + rows + "</sheetData>" + merges +
               "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
               "footer=\"0.3\"/></worksheet>";
    }
};

// Weekday headers for columns B to H, Sunday first. The instruction texts refer to these exact
// names.
const char* day_names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Builds the Schedule sheet: the title in row 1, a note in row 2, headers in row 4 and one row per
// half-hour slot in rows 5 to 52, all within the dimension A1:H52. Column A holds the time labels
// and columns B to H the seven days.
std::string schedule_sheet(const ScheduleWorkbookTexts& texts, bool demo) {
    SheetWriter sheet;
    // Row 1 is 32 points tall for the title. It is merged across A to H (last_column 7), matching
    // mergeCell A1:H1.
    sheet.begin_row(1, 32);
    sheet.merged(7, texts.schedule_title, xf::title);
    sheet.begin_row(2);
    sheet.merged(7, texts.schedule_note, xf::note);
    sheet.begin_row(4);
    sheet.text(0, "Central", xf::header);
    for (int day = 0; day < 7; ++day) sheet.text(day + 1, day_names[day], xf::header);
    // 48 half-hour slots make a full day: slot 0 lands in row 5 and slot 47 in row 52.
    for (int slot = 0; slot < 48; ++slot) {
        // The last row takes the bottom-border styles (13 to 15), which close the grid's frame.
        const bool last = slot == 47;
        sheet.begin_row(5 + slot, 22);
        sheet.text(0, half_hour_label(slot), last ? xf::last_label : xf::label);
        // The same program fills the slot on all seven days. The template gives a name only on
        // even slots, and its odd slots stay blank to continue the program above; the demo gives a
        // name on every slot.
        const std::string program = demo ? demo_program(slot) : template_program(slot);
        for (int day = 0; day < 7; ++day) {
            // Saturday, in column H, takes the right-edge style. On the last slot it takes
            // last_program_right, which has both the right and bottom borders.
            const int style = day == 6 ? (last ? xf::last_program_right : xf::program_right)
                                       : (last ? xf::last_program : xf::program);
            // Empty program text still writes a styled blank, so the cell keeps its border and
            // fill instead of being left out.
            if (program.empty()) sheet.blank(day + 1, style);
            else sheet.text(day + 1, program, style);
        }
    }
    // Opened as the selected tab. Column A is narrower, for the time labels, and B to H are wider,
    // for program titles.
    return sheet.part("A1:H52", true,
                      "<col min=\"1\" max=\"1\" width=\"16.7109375\" customWidth=\"1\"/>"
                      "<col min=\"2\" max=\"8\" width=\"23.7109375\" customWidth=\"1\"/>",
                      "<mergeCells count=\"2\"><mergeCell ref=\"A1:H1\"/><mergeCell ref=\"A2:H2\"/></mergeCells>");
}

// Builds the Instructions sheet: the title in row 1, headers in row 3, eight numbered steps in
// rows 4 to 11 and the closing note in row 12, all within A1:F12.
std::string instructions_sheet(const ScheduleWorkbookTexts& texts) {
    SheetWriter sheet;
    sheet.begin_row(1);
    // Merged over A to F (last_column 5), matching mergeCell A1:F1. Here row 1 keeps the default
    // height.
    sheet.merged(5, texts.instructions_title, xf::title);
    sheet.begin_row(3);
    sheet.text(0, "Step", xf::step_header);
    sheet.text(1, "Instruction", xf::instruction_header);
    // texts.steps is indexed 0 to 7, so each text set must supply eight steps. Step index 7,
    // numbered 8, takes the bottom-border styles.
    for (int step = 0; step < 8; ++step) {
        const bool last = step == 7;
        sheet.begin_row(4 + step, 34);
        // Step numbers 1 to 8 are written as numeric cells, not as text.
        sheet.number(0, step + 1, last ? xf::last_step : xf::step);
        sheet.text(1, texts.steps[static_cast<std::size_t>(step)], last ? xf::last_instruction : xf::instruction);
    }
    // Row 12 is 36 points tall for the wrapped closing note, merged over A12:F12.
    sheet.begin_row(12, 36);
    sheet.merged(5, texts.closing_note, xf::closing_note);
    // Not the selected tab, so the workbook opens on Schedule.
    return sheet.part("A1:F12", false,
                      "<col min=\"1\" max=\"1\" width=\"11.7109375\" customWidth=\"1\"/>"
                      "<col min=\"2\" max=\"2\" width=\"78.7109375\" customWidth=\"1\"/>",
                      "<mergeCells count=\"2\"><mergeCell ref=\"A1:F1\"/><mergeCell ref=\"A12:F12\"/></mergeCells>");
}

std::vector<std::pair<std::string, std::string>> package_parts(ScheduleWorkbook which) {
    const bool demo = which == ScheduleWorkbook::DemoSchedule;
    // The demo flag picks both the text set and, through schedule_sheet, the program names; any
    // value other than DemoSchedule gets the weekly template.
    const ScheduleWorkbookTexts& texts = demo ? demo_schedule_texts : weekly_template_texts;
    const std::string declaration = xml_declaration;
    const std::string spreadsheet_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::string relationship_type = std::string(relationship_namespace) + "/";
    // [Content_Types].xml is first in this list, so it is also the first member added to the zip.
    return {
        {"[Content_Types].xml",
         declaration + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
                       "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + spreadsheet_type + "styles+xml\"/>"
                       "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + spreadsheet_type + "sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + spreadsheet_type + "worksheet+xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + spreadsheet_type + "worksheet+xml\"/>"
                       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + spreadsheet_type + "sharedStrings+xml\"/>"
                       "</Types>"},
        {"_rels/.rels",
         declaration + "<Relationships xmlns=\"" + package_relationships + "\">"
                       "<Relationship Id=\"rId1\" Type=\"" + relationship_type + "officeDocument\" Target=\"xl/workbook.xml\"/>"
                       "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                       "<Relationship Id=\"rId3\" Type=\"" + relationship_type + "extended-properties\" Target=\"docProps/app.xml\"/>"
                       "</Relationships>"},
        {"docProps/app.xml",
         declaration + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                       "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                       "<Application>Tolvane</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
                       "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
                       "<vt:variant><vt:i4>2</vt:i4></vt:variant></vt:vector></HeadingPairs>"
                       "<TitlesOfParts><vt:vector size=\"2\" baseType=\"lpstr\"><vt:lpstr>Schedule</vt:lpstr><vt:lpstr>Instructions</vt:lpstr></vt:vector></TitlesOfParts>"
                       "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
                       "</Properties>"},
        // Fixed dates: the workbook's bytes never depend on when it was made.
        {"docProps/core.xml",
         declaration + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                       "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                       "<dc:title>" + escape_xml(texts.schedule_title) + "</dc:title>"
                       "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-01-01T00:00:00Z</dcterms:created>"
                       "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2026-01-01T00:00:00Z</dcterms:modified>"
                       "</cp:coreProperties>"},
        {"xl/workbook.xml",
         declaration + "<workbook xmlns=\"" + main_namespace + "\" xmlns:r=\"" + relationship_namespace + "\">"
                       "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
                       "windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>"
                       "<sheet name=\"Schedule\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Instructions\" sheetId=\"2\" r:id=\"rId2\"/>"
                       "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         declaration + "<Relationships xmlns=\"" + package_relationships + "\">"
                       "<Relationship Id=\"rId1\" Type=\"" + relationship_type + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                       "<Relationship Id=\"rId2\" Type=\"" + relationship_type + "worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                       "<Relationship Id=\"rId3\" Type=\"" + relationship_type + "theme\" Target=\"theme/theme1.xml\"/>"
                       "<Relationship Id=\"rId4\" Type=\"" + relationship_type + "styles\" Target=\"styles.xml\"/>"
                       "<Relationship Id=\"rId5\" Type=\"" + relationship_type + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                       "</Relationships>"},
        // Every text is written into its cell; the shared strings part is there, empty.
        {"xl/sharedStrings.xml",
         declaration + "<sst xmlns=\"" + main_namespace + "\" count=\"0\" uniqueCount=\"0\"/>"},
        {"xl/styles.xml", declaration + styles_xml},
        {"xl/theme/theme1.xml", schedule_workbook_theme_xml},
        {"xl/worksheets/sheet1.xml", schedule_sheet(texts, demo)},
        {"xl/worksheets/sheet2.xml", instructions_sheet(texts)},
    };
}

// Zips the parts in memory, every member dated 1980-01-01 00:00, so the same
// parts always give the same bytes.
Result<std::string> zip_in_memory(const std::vector<std::pair<std::string, std::string>>& parts) {
    // libzip error record for the two calls that can fail while opening. zip_error_fini releases
    // it on each path.
    zip_error_t error;
    zip_error_init(&error);
    // An empty memory buffer source that receives the finished archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) {
        zip_error_fini(&error);
        return fail("the workbook cannot be assembled");
    }
    // ZIP_TRUNCATE starts a new, empty archive in the buffer. On success the archive owns the
    // source. On failure it does not, which is why the buffer is freed by hand just below.
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(buffer);
        return fail("the workbook cannot be assembled");
    }
    // Because of this extra reference, the buffer must still be freed by hand on every path that
    // returns after this point.
    zip_source_keep(buffer);  // the assembled bytes are read from it after the archive is closed
    bool added = true;
    for (const auto& [name, data] : parts) {
        // With freep 0, libzip reads the part's bytes in place without taking them over, so the
        // parts must stay alive until zip_close, which does the compressing and writing. The
        // caller's vector lives that long.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        // A null source skips zip_file_add and counts as a failure. Member names are flagged as
        // UTF-8.
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // After a failed add, the source still belongs to the caller, so it is freed here.
            zip_source_free(source);
            added = false;
            break;
        }
        // The date argument packs the DOS date fields as ((year - 1980) << 9) | (month << 5) |
        // day. So (0 << 9) | (1 << 5) | 1 gives 1980-01-01, and a time of 0 gives 00:00.
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), 0, (0 << 9) | (1 << 5) | 1, 0);
    }
    // zip_close writes the archive into the buffer. If it fails, the archive stays open, and
    // zip_discard closes it without writing.
    if (!added || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        return fail("the workbook cannot be assembled");
    }
    std::string bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The finished size comes from the buffer's stat. Bytes are copied only when that size is
    // known and the buffer opens for reading.
    if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 && zip_source_open(buffer) == 0) {
        bytes.resize(static_cast<std::size_t>(stat.size));
        const zip_int64_t got = zip_source_read(buffer, bytes.data(), stat.size);
        zip_source_close(buffer);
        // A failed or short read clears the bytes. A finished package is never empty, so the empty
        // string serves as the failure mark checked below.
        if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) bytes.clear();
    }
    // Drops the reference taken by zip_source_keep, which frees the buffer.
    zip_source_free(buffer);
    if (bytes.empty()) return fail("the workbook cannot be assembled");
    return bytes;
}

// Writes all the bytes with one fwrite and reports failure with the system's error text. Mode wb
// creates the file or truncates an existing one.
Status write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
    std::FILE* file = platform::open_file(path, "wb");
    if (file == nullptr) return fail(std::strerror(errno));
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // errno is saved right after fwrite, before fclose can change it.
    const int write_errno = errno;
    if (written != bytes.size()) {
        std::fclose(file);
        // A short write with no errno set falls back to EIO, so the message always names a real
        // error.
        return fail(std::strerror(write_errno != 0 ? write_errno : EIO));
    }
    // fclose flushes buffered data, so a failure here can still mean the bytes did not reach the
    // file.
    if (std::fclose(file) != 0) return fail(std::strerror(errno));
    return success();
}

// Per-workbook texts for save_workbook: the suggested file name for the dialog, then prefixes that
// are followed by the path on success or by the error text on failure.
struct SaveTexts {
    ScheduleWorkbook which;
    const char* suggested_name;
    const char* saved_status;
    const char* saved_log;
    const char* failed_status;
    const char* failed_log;
};

// Each workbook is assembled once per run, on its first save, and kept.
const Result<std::string>& built_workbook(ScheduleWorkbook which) {
    // Each branch has its own function-local static, initialized on the first call for that
    // workbook only. A failed build is kept as well, so later saves in the same run report the
    // same error without building again.
    if (which == ScheduleWorkbook::DemoSchedule) {
        static const Result<std::string> demo = schedule_workbook_bytes(ScheduleWorkbook::DemoSchedule);
        return demo;
    }
    static const Result<std::string> weekly_template = schedule_workbook_bytes(ScheduleWorkbook::WeeklyTemplate);
    return weekly_template;
}

void save_workbook(AppState& state, OperationLogger log, const SaveTexts& texts) {
    // The dialog filter offers .xlsx only, and the suggested name comes from the text set.
    const auto path = platform::save_file_dialog({{"Excel workbook", {"xlsx"}}}, texts.suggested_name);
    // No path means the dialog was cancelled. The status and log stay untouched, and the workbook
    // is not built.
    if (!path) return;
    const Result<std::string>& bytes = built_workbook(texts.which);
    // A build failure becomes a failed Status carrying the same error text, so both kinds of
    // failure are reported through the same branch below.
    Status written = bytes ? write_whole_file(*path, *bytes) : Status(fail(bytes.error()));
    if (written) {
        // The status line gets the path followed by a period; the log line gets the path alone.
        state.status_message = texts.saved_status + platform::path_to_utf8(*path) + ".";
        // log may be null, in which case only the status message is set.
        if (log != nullptr) log(state, texts.saved_log + platform::path_to_utf8(*path));
    } else {
        // Failure prefixes are followed directly by the error text, from either the build or the
        // file write.
        state.status_message = texts.failed_status + written.error();
        if (log != nullptr) log(state, texts.failed_log + written.error());
    }
}

}  // namespace

// Builds a fresh copy on each call. Saving goes through built_workbook instead, which keeps the
// first result.
Result<std::string> schedule_workbook_bytes(ScheduleWorkbook which) { return zip_in_memory(package_parts(which)); }

// The weekly template's suggested name, status prefixes and log prefixes.
void save_schedule_template_workbook(AppState& state, OperationLogger log) {
    save_workbook(state, log,
                  {ScheduleWorkbook::WeeklyTemplate, "Tolvane-Weekly-Schedule-Template.xlsx",
                   "Schedule template saved to ", "SCHEDULE TEMPLATE SAVED — ",
                   "Could not save schedule template: ", "TEMPLATE SAVE FAILED — "});
}

// The demo schedule's suggested name, status prefixes and log prefixes.
void save_demo_schedule_workbook(AppState& state, OperationLogger log) {
    save_workbook(state, log,
                  {ScheduleWorkbook::DemoSchedule, "Tolvane-Demo-Schedule.xlsx", "Demo schedule saved to ",
                   "DEMO SCHEDULE SAVED — ", "Could not save demo schedule: ", "DEMO SCHEDULE SAVE FAILED — "});
}

}  // namespace tolvane
