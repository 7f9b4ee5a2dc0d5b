#pragma once
// The compound-file container of legacy binary documents (.xls): a small FAT
// file system inside one file. Only what reading one top-level stream needs:
// the header, the sector allocation table (with its DIFAT extension), the
// directory and the mini stream. Every sector number, chain and length is
// checked against the file; a chain that loops or leaves the file fails.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tolvane {

// Whether the bytes start with the compound-file signature.
bool has_compound_file_signature(std::string_view file);

// The whole stream of that name (ASCII letters compared without case) directly
// inside the root storage. Fails with a short description of what is wrong
// (no compound file, a broken table or chain, no such stream).
Result<std::string> read_compound_stream(std::string_view file, std::string_view name);

}  // namespace tolvane
