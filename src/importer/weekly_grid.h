#pragma once
// The "Excel weekly grid" import: a week of half-hour slots laid onto a month.

#include "importer/schedule_import.h"

namespace tolvane {

Result<ImportResult> read_weekly_grid(const ImportRequest& request);

}  // namespace tolvane
