#include "headless_ui.h"

#include "state/app_state.h"
#include "main/fonts.h"
#include "main/frame.h"
#include "main/theme.h"

namespace tolvane {

HeadlessUi::HeadlessUi(ImVec2 display) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    // The theme and start-up spacing, as create_app_state installs them on the program's context.
    install_theme(context_);
    apply_base_spacing(context_);
    load_ui_fonts(io);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

HeadlessUi::~HeadlessUi() {
    set_item_recorder(nullptr);
    ImGui::DestroyContext(context_);
}

const std::vector<DrawnItem>& HeadlessUi::frame_with(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    recorder_.items.clear();
    set_item_recorder(&recorder_);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    set_item_recorder(nullptr);
    return recorder_.items;
}

const std::vector<DrawnItem>& HeadlessUi::frame(AppState& state) {
    return frame_with([&] { update_frame(state, context_); });
}

bool HeadlessUi::click(AppState& state, const std::string& label) {
    const auto item = find(label);
    if (!item) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
    io.MouseDown[0] = false;
    frame(state);
    io.MouseDown[0] = true;
    frame(state);
    io.MouseDown[0] = false;
    frame(state);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return true;
}

std::optional<DrawnItem> HeadlessUi::find(const std::string& label, std::optional<ItemKind> kind) const {
    for (const DrawnItem& item : recorder_.items) {
        if (item.label == label && (!kind || item.kind == *kind)) return item;
    }
    return std::nullopt;
}

std::vector<std::string> HeadlessUi::labels(ItemKind kind) const {
    std::vector<std::string> out;
    for (const DrawnItem& item : recorder_.items) {
        if (item.kind == kind) out.push_back(item.label);
    }
    return out;
}

}  // namespace tolvane
