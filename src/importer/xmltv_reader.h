#pragma once
// The XMLTV import: every <programme> of the document becomes one raw row,
// read with a streaming XML reader (no document tree is built).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "importer/schedule_import.h"
#include "platform/result.h"

namespace tolvane {

// Where a document's bytes come from, piece by piece: puts up to `size` bytes
// into the buffer and gives their count, 0 at the end, or -1 when the bytes
// cannot be read any further.
using XmltvSource = std::function<int(char* buffer, int size)>;
// Takes each programme's row as soon as its end tag is read; it may move the
// texts out of the row. `position` is how many bytes of the document have
// been read up to the end tag, so a caller that knows the document's size can
// foresee how many rows it holds.
using XmltvRowSink = std::function<void(EventRecord& row, std::uint64_t position)>;

// Rows from the programmes' start and stop attributes and their title and desc
// texts, in document order. Fails with "Invalid XMLTV file: {}" on any error the
// XML reader reports, except a repeated attribute (the first one counts) and an
// attribute value whose references cannot be resolved (it reads as empty text);
// rows handed over before the error are the caller's to drop.
Status read_xmltv_rows(const XmltvSource& source, const XmltvRowSink& take);

// The same over a whole text, collected into a list.
Result<std::vector<EventRecord>> read_xmltv_records(std::string_view text);

// The same over the file at `path`, read in pieces and never held whole. Fails
// with "Could not read XMLTV file: {}" when the file cannot be read or is not
// UTF-8 (also when the XML goes wrong first); a leading byte-order mark is no
// part of the text.
Status read_xmltv_file(const std::filesystem::path& path, const XmltvRowSink& take);

}  // namespace tolvane
