#pragma once
// The XMLTV import: every <programme> of the document becomes one raw row,
// read with a streaming XML reader (no document tree is built).

#include <string_view>
#include <vector>

#include "importer/schedule_import.h"
#include "platform/result.h"

namespace tolvane {

// Rows from the programmes' start and stop attributes and their title and desc
// texts. Fails with "Invalid XMLTV file: {}" on any error the XML reader reports,
// except a repeated attribute (the first one counts) and an attribute value whose
// references cannot be resolved (it reads as empty text).
Result<std::vector<EventRecord>> read_xmltv_records(std::string_view text);

}  // namespace tolvane
