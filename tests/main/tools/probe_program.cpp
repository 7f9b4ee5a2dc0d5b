// Linked into tolvane_probe: the program with the frame probe (frame_probe.h) recording
// every frame while TOLVANE_FRAME_PROBE names a file.
#include "frame_probe.h"

namespace {

struct ProbeBuild {
    tolvane::ItemRecorder recorder;
    ProbeBuild() {
        recorder.frame_end = tolvane::testing::frame_probe_writer();
        if (recorder.frame_end) tolvane::set_item_recorder(&recorder);
    }
    ~ProbeBuild() { tolvane::set_item_recorder(nullptr); }
};

ProbeBuild g_build;

}  // namespace
