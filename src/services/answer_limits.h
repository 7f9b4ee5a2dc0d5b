#pragma once
// What one answer of the web services may put on screen. An answer is at most 1 MiB, far
// more than any window can show; its texts are bounded here, when the answer is read, so
// that no answer can slow every frame or push a window's buttons out of reach.

#include <cstddef>
#include <string>
#include <string_view>

#include "services/web_records.h"

namespace tolvane {

// A release's version or build number longer than this makes the manifest invalid; with
// it the installer's file name stays far below any system's file-name limit.
inline constexpr std::size_t kVersionTextMaxChars = 32;

// Lines (texts split at line feeds) and characters (code points) a text may keep.
struct TextBounds {
    std::size_t max_lines;
    std::size_t max_chars;
};
// Release notes: the update window and the Settings page list them in full.
inline constexpr TextBounds kReleaseNotesBounds{16, 1200};
// A lookup's sentences: the service's error text and the market note.
inline constexpr TextBounds kLookupSentenceBounds{8, 600};
// A lookup's facts: call sign, facility id, city, state, frequency, service, facility
// type, licensee, status and market.
inline constexpr TextBounds kLookupFactBounds{2, 120};
// A link longer than this is no link a person could check: it counts as absent (a link
// cut short would lead somewhere else).
inline constexpr std::size_t kLinkMaxChars = 2048;

// The text unchanged when it keeps within the bounds; otherwise its first lines and
// characters, ending with "…" where it was cut (never inside a UTF-8 sequence).
std::string bounded_text(std::string_view text, TextBounds bounds);

// The answers' texts within their bounds.
void bound_fcc_station_match(FccStationMatch& match);
void bound_dma_lookup_match(DmaLookupMatch& match);

}  // namespace tolvane
