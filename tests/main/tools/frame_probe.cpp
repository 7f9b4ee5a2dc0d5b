// The frame probe of the test builds of the program: after every frame the program draws,
// what that frame showed is written to a file, so the smoke runs under Xvfb wait until the
// window shows what a step needs instead of waiting a fixed time (frame_probe.h).
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "frame_probe.h"

namespace {

using tolvane::DrawnItem;

// Gives the word written as the second field of an item record; a value outside the listed cases
// falls through to "other".
const char* kind_name(tolvane::ItemKind kind) {
    switch (kind) {
        case tolvane::ItemKind::Label: return "label";
        case tolvane::ItemKind::Button: return "button";
        case tolvane::ItemKind::NavEntry: return "nav";
        case tolvane::ItemKind::Window: return "window";
        case tolvane::ItemKind::Bullet: return "bullet";
        case tolvane::ItemKind::Tip: return "tip";
        case tolvane::ItemKind::Section: return "section";
        case tolvane::ItemKind::Checkbox: return "checkbox";
        case tolvane::ItemKind::Combo: return "combo";
        case tolvane::ItemKind::ComboEntry: return "combo_entry";
        case tolvane::ItemKind::Selectable: return "selectable";
        case tolvane::ItemKind::DragValue: return "drag";
        case tolvane::ItemKind::TextField: return "text_field";
        case tolvane::ItemKind::Spinner: return "spinner";
        case tolvane::ItemKind::Separator: return "separator";
    }
    return "other";
}

// Keeps a text inside one tab-separated field on one line: a line feed or tab becomes a backslash
// and a letter, and carriage returns are dropped, so "a\r\nb" is written as a, backslash, n, b.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// Rounds to whole pixels (12.5 gives 13); NaN, infinities and anything at or below -1e6, such as
// the large negative position ImGui keeps while no pointer is known, are written as -1.
long whole(float value) { return std::isfinite(value) && value > -1e6f ? std::lround(value) : -1; }

}  // namespace

namespace tolvane::testing {

void write_frame_probe(const std::filesystem::path& path, long frame, const std::vector<DrawnItem>& items) {
    const ImGuiIO& io = ImGui::GetIO();
    int keys = 0;
    // Counts the keys held this frame by summing the key-down flags.
    for (const bool down : io.KeysDown) keys += down ? 1 : 0;
    // The frame is written beside the probe file and then renamed over it, so a reader sees either
    // the previous frame or the whole new one.
    const std::filesystem::path partial = path.string() + ".partial";
    {
        // The stream sits in its own scope so it is closed and flushed before the rename below.
        std::ofstream out(partial, std::ios::trunc);
        out << "frame\t" << frame << "\n";
        out << "mouse\t" << whole(io.MousePos.x) << "\t" << whole(io.MousePos.y) << "\n";
        out << "buttons\t" << (io.MouseDown[0] ? 1 : 0) << "\n";
        out << "keys\t" << keys << "\n";
        for (const DrawnItem& item : items) {
            out << "item\t" << kind_name(item.kind) << "\t" << whole(item.min.x) << "\t" << whole(item.min.y) << "\t"
                << whole(item.max.x) << "\t" << whole(item.max.y) << "\t" << (item.enabled ? 1 : 0) << "\t"
                << escaped(item.id) << "\t" << escaped(item.label) << "\t" << escaped(item.value) << "\n";
        }
    }
    // A failed rename is ignored: the probe file then keeps the previous frame.
    std::error_code ignored;
    std::filesystem::rename(partial, path, ignored);
}

std::function<void(const std::vector<DrawnItem>&)> frame_probe_writer() {
    const char* target = std::getenv("TOLVANE_FRAME_PROBE");
    // An unset or empty variable gives an empty function, which callers test before installing a
    // recorder.
    if (!target || !*target) return {};
    // The counter lives in the mutable lambda, so the first frame written is numbered 1 and each
    // copy of the function counts on its own.
    return [path = std::filesystem::path(target), frames = 0L](const std::vector<DrawnItem>& items) mutable {
        write_frame_probe(path, ++frames, items);
    };
}

}  // namespace tolvane::testing
