/*
 * Holds the fixed texts of the two built-in workbooks and the helpers that give each half-hour row
 * its time label and program name. Each text set gives a sheet title, a note under it, an
 * instructions title, eight steps and a closing note, and the workbook writer puts the steps into
 * rows 4 to 11 of the Instructions sheet in the order listed. The helpers take a slot from 0 to
 * 47, counted in half hours from midnight, and are called once per Schedule row.
 */
#include "importer/schedule_workbooks_content.h"

namespace tolvane {

// The note and steps describe how this template's own grid is filled: a program name on each hour
// and a blank cell on each half hour, which continues the program above.
const ScheduleWorkbookTexts weekly_template_texts{
    "Tolvane — Weekly Schedule Template",
    "Replace the sample program names. Leave a half-hour cell blank to continue the program from "
    "the previous row.",
    "How to Use This Template",
    {
        "Open the Schedule sheet. Keep the sheet first in the workbook.",
        "Replace every sample Program name with the title that should appear in the television guide.",
        "Each row represents 30 minutes. Leave the next cell blank when the same program continues for "
        "another half hour.",
        "Do not delete or rename the Central, Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, or "
        "Saturday columns.",
        "Save the workbook as an .xlsx file.",
        "In Tolvane, open Schedule, choose Import schedule, and select Excel weekly grid.",
        "Choose the Tolvane channel plus the month and year represented by this weekly schedule.",
        "Select this workbook, then choose Import and validate. Review any gaps or warnings before "
        "transmission.",
    },
    "Important: Tolvane uses blank schedule cells to continue the previous program. A blank at the "
    "beginning of a day will create a validation warning.",
};

// The demo grid has a name in every half-hour cell, so none of its rows rely on blanks continuing
// the previous program.
const ScheduleWorkbookTexts demo_schedule_texts{
    "Tolvane — Demo Schedule",
    "Import this station-neutral example to test the weekly schedule workflow. Replace the demo "
    "titles with your own programs when ready.",
    "How to Use This Demo Schedule",
    {
        "Open the Schedule sheet. Keep the sheet first in the workbook.",
        "The workbook contains generic half-hour demo programs for every day of the week.",
        "Import it unchanged to test Tolvane, or replace the demo names with your own program titles.",
        "Each row represents 30 minutes. Leave the next cell blank when the same program continues for "
        "another half hour.",
        "Do not delete or rename the Central, Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, or "
        "Saturday columns.",
        "Save the workbook as an .xlsx file after making changes.",
        "In Tolvane, open Program Library, choose Import schedule, and select Excel weekly grid.",
        "Choose the destination channel, month, and year; then import and review the schedule before "
        "transmission.",
    },
    "Important: This file contains demonstration titles only. Replace them before using the schedule "
    "for a live station.",
};

// Two slots per hour, starting at midnight, with hours 0 and 12 shown as 12. Slot 0 gives "12:00
// AM", slot 25 (hour 12) gives "12:30 PM", and slot 47 gives "11:30 PM".
std::string half_hour_label(int slot) {
    const int hour24 = slot / 2;
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    return std::to_string(hour12) + (slot % 2 == 0 ? ":00 " : ":30 ") + (hour24 < 12 ? "AM" : "PM");
}

// Gives a name on each hour and empty text on each half hour. Slot 4 gives "Program 3" and slot 5
// gives empty text, which the sheet writes as a blank cell continuing Program 3.
std::string template_program(int slot) {
    return slot % 2 == 0 ? "Program " + std::to_string(slot / 2 + 1) : std::string();
}

// Gives a new name in every slot, cycling through 24 names: slot 30 gives "Demo Program 7", the
// same name as slot 6.
std::string demo_program(int slot) { return "Demo Program " + std::to_string(slot % 24 + 1); }

}  // namespace tolvane
