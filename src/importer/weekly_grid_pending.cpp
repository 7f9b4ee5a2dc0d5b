// Stand-in until the spreadsheet readers are part of the build.
#include "importer/weekly_grid.h"

namespace tolvane {

Result<ImportResult> read_weekly_grid(const ImportRequest&) {
    return fail("Excel weekly grid import is not available in this build.");
}

}  // namespace tolvane
