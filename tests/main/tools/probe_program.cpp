// Linked into tolvane_probe: the program with the frame probe (frame_probe.h) recording
// every frame while TOLVANE_FRAME_PROBE names a file.
#include "frame_probe.h"

namespace {

struct ProbeBuild {
    tolvane::ItemRecorder recorder;
    long frames = 0;
    ProbeBuild() {
        const auto path = tolvane::testing::frame_probe_path();
        if (!path) return;
        recorder.frame_end = [this, file = *path](const std::vector<tolvane::DrawnItem>& items) {
            tolvane::testing::write_frame_probe(file, ++frames, items);
        };
        tolvane::set_item_recorder(&recorder);
    }
    ~ProbeBuild() { tolvane::set_item_recorder(nullptr); }
};

ProbeBuild g_build;

}  // namespace
