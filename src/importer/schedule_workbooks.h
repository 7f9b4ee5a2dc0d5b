#pragma once
// The two built-in workbooks in the weekly grid's shape: the blank weekly
// schedule template and the demo schedule, and saving either on request.

#include <string>
#include <string_view>

#include "config/operations_log.h"
#include "platform/result.h"

namespace tolvane {

struct AppState;

enum class ScheduleWorkbook { WeeklyTemplate, DemoSchedule };

// The complete .xlsx bytes of the workbook (sheets "Schedule" and
// "Instructions"). Fails only when the workbook writer cannot produce them.
Result<std::string> schedule_workbook_bytes(ScheduleWorkbook which);

// Writes an operations-log line (the signature of log_operation).
using OperationLogger = void (*)(AppState& state, std::string_view message);

// Ask for a file name with the save dialog ("Excel workbook", *.xlsx, the
// workbook's suggested name), write the workbook there whole, then set
// state.status_message and write one log line through `log` (the operations
// log unless a test passes its own). A cancelled dialog changes nothing.
void save_schedule_template_workbook(AppState& state, OperationLogger log = log_operation);
void save_demo_schedule_workbook(AppState& state, OperationLogger log = log_operation);

}  // namespace tolvane
