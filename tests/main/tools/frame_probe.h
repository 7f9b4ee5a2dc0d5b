#pragma once
// The frame probe of the test builds of the program (tolvane_probe, tolvane_localhost):
// after every frame, what it showed is written to the file named by the environment
// variable TOLVANE_FRAME_PROBE, replaced whole (written beside it, then renamed), one record
// a line, fields separated by tabs:
//   frame   N            frames drawn so far
//   mouse   X Y          the pointer as the frame saw it (-1 -1: none)
//   buttons 0|1          the left button held in that frame
//   keys    N            keys held in that frame
//   item    KIND X0 Y0 X1 Y1 ENABLED ID LABEL VALUE
// Line feeds and tabs inside texts are written as \n and \t. tests/main/xvfb_session.sh
// reads it.

#include <filesystem>
#include <functional>
#include <vector>

#include "main/item_recorder.h"

namespace tolvane::testing {

// Writes the probe file for one frame (called from an ItemRecorder's frame_end, while the
// frame's context is current).
void write_frame_probe(const std::filesystem::path& path, long frame, const std::vector<DrawnItem>& items);
// An ItemRecorder frame_end that writes each frame, counting them, to the file named by
// TOLVANE_FRAME_PROBE; empty when that is not set.
std::function<void(const std::vector<DrawnItem>&)> frame_probe_writer();

}  // namespace tolvane::testing
