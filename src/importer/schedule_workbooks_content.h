#pragma once
// The texts of the built-in workbooks.

#include <array>
#include <string>

namespace tolvane {

struct ScheduleWorkbookTexts {
    const char* schedule_title;
    const char* schedule_note;
    const char* instructions_title;
    std::array<const char*, 8> steps;
    const char* closing_note;
};

extern const ScheduleWorkbookTexts weekly_template_texts;
extern const ScheduleWorkbookTexts demo_schedule_texts;

// "12:00 AM", "12:30 AM", "1:00 AM" ... "11:30 PM" for slot 0..47.
std::string half_hour_label(int slot);

// The program cell of a slot (0..47): "Program {}" on the template's full
// hours (empty on its half hours), "Demo Program {}" on every demo slot.
std::string template_program(int slot);
std::string demo_program(int slot);

// The theme part both workbooks carry (xl/theme/theme1.xml).
extern const char* const schedule_workbook_theme_xml;

}  // namespace tolvane
