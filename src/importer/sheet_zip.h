#pragma once
// Read access to the members of a zip package held in memory (xlsx, xlsb, ods).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

struct zip;

namespace tolvane {

struct ZipPackage {
    std::shared_ptr<zip> archive;
};

// Opens the bytes as a zip archive; the bytes must outlive the package.
Result<ZipPackage> open_zip_package(std::string_view bytes);

bool zip_has_member(const ZipPackage& package, const std::string& name);

// The whole member, decompressed; failure names the member. Members larger
// than a spreadsheet part can sensibly be are refused rather than inflated.
Result<std::string> read_zip_member(const ZipPackage& package, const std::string& name);

// Resolves a relationship target against the folder of the part that owns the
// relationships ("xl/workbook.xml" + "worksheets/sheet1.xml" ->
// "xl/worksheets/sheet1.xml"; "/xl/x.xml" -> "xl/x.xml"; ".." steps up).
std::string resolve_part_target(std::string_view owner_part, std::string_view target);

}  // namespace tolvane
