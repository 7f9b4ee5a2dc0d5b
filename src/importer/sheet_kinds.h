/*
 * Declares, for each of four workbook formats (.xlsx, .xlsb, .xls, .ods), a function that opens a
 * workbook from its path and the file's bytes, which it takes by value, and one that reads the
 * sheet at an index of a workbook so opened.
 */
#pragma once
// The per-kind halves of the spreadsheet reader (sheet_reader.h dispatches).

#include <cstddef>
#include <filesystem>
#include <string>

#include "importer/sheet_reader.h"

namespace tolvane {

Result<Workbook> open_xlsx_workbook(const std::filesystem::path& path, std::string bytes);
Result<SheetGrid> read_xlsx_sheet(const Workbook& workbook, std::size_t index);

Result<Workbook> open_xlsb_workbook(const std::filesystem::path& path, std::string bytes);
Result<SheetGrid> read_xlsb_sheet(const Workbook& workbook, std::size_t index);

Result<Workbook> open_xls_workbook(const std::filesystem::path& path, std::string bytes);
Result<SheetGrid> read_xls_sheet(const Workbook& workbook, std::size_t index);

Result<Workbook> open_ods_workbook(const std::filesystem::path& path, std::string bytes);
Result<SheetGrid> read_ods_sheet(const Workbook& workbook, std::size_t index);

}  // namespace tolvane
