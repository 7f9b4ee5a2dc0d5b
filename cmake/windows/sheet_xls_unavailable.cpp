// Stand-in for the .xls reader in builds without libfreexl (the Windows build until the
// reader no longer needs it): such workbooks are refused with a plain message.

#include "importer/sheet_kinds.h"

namespace tolvane {

Result<Workbook> open_xls_workbook(const std::filesystem::path&) {
    return fail("Excel 97-2003 workbooks (.xls) cannot be read by this build; save it as .xlsx");
}

Result<SheetGrid> read_xls_sheet(const Workbook&, std::size_t) {
    return fail("Excel 97-2003 workbooks (.xls) cannot be read by this build; save it as .xlsx");
}

}  // namespace tolvane
