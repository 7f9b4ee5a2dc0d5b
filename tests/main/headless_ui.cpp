/*
 * Runs the program's frame function on a private ImGui context with no renderer. Every frame goes
 * through frame_with, which makes the context current, installs the recorder only between NewFrame
 * and Render, and keeps the items drawn. The input helpers set mouse or key state on ImGuiIO and
 * then advance whole frames, so input lands as it would in the real window; the find family
 * searches only the items of the last frame. Helpers that touch ImGuiIO before their first frame
 * rely on this context already being current.
 */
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
    // No ini or log files, so nothing is written to disk and each run starts from the same layout.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    // Key indices equal the toolkit's own key names, so tests press keys by ImGuiKey_ value.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    // The theme and start-up spacing, as create_app_state installs them on the program's context.
    install_theme(context_);
    apply_base_spacing(context_);
    load_ui_fonts(io);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    // Builds the font atlas, which NewFrame needs and no renderer will build here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

HeadlessUi::~HeadlessUi() {
    // Unset first, so nothing keeps pointing at this object's recorder after it is gone.
    set_item_recorder(nullptr);
    ImGui::DestroyContext(context_);
}

const std::vector<DrawnItem>& HeadlessUi::frame_with(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    // Cleared each frame, so the items always belong to the latest frame only.
    recorder_.items.clear();
    set_item_recorder(&recorder_);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    set_item_recorder(nullptr);
    return recorder_.items;
}

const std::vector<DrawnItem>& HeadlessUi::frame(AppState& state) {
    // use_drawing, when set, replaces update_frame for every helper below.
    if (drawing_) return frame_with(drawing_);
    return frame_with([&] { update_frame(state, context_); });
}

bool HeadlessUi::click(AppState& state, const std::string& label) {
    const auto item = find(label);
    if (!item) return false;
    click_item(state, *item);
    return true;
}

bool HeadlessUi::click(AppState& state, const std::string& label, ItemKind kind, std::size_t n) {
    const auto item = find_nth(label, kind, n);
    if (!item) return false;
    click_item(state, *item);
    return true;
}

void HeadlessUi::click_item(AppState& state, const DrawnItem& item, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    // The centre of the item's rectangle.
    io.MousePos = ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
    io.KeyCtrl = ctrl;
    // Up, down, up over three frames: ImGui sees a press and a release only as changes between
    // frames.
    io.MouseDown[0] = false;
    frame(state);
    io.MouseDown[0] = true;
    frame(state);
    io.MouseDown[0] = false;
    frame(state);
    io.KeyCtrl = false;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // One more frame, so the items recorded show what the click did.
    frame(state);
}

void HeadlessUi::press_key(AppState& state, int key, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[key] = true;
    frame(state);
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame(state);
}

namespace {

void type_replacing(HeadlessUi& ui, AppState& state, const std::string& text) {
    // Ctrl+A then Delete empties the field, so the typed text replaces it.
    ui.press_key(state, ImGuiKey_A, true);  // select all
    ui.press_key(state, ImGuiKey_Delete);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    ui.frame(state);
    // Enter commits the typed text.
    ui.press_key(state, ImGuiKey_Enter);
}

}  // namespace

bool HeadlessUi::type_text(AppState& state, const std::string& field, const std::string& text) {
    auto item = find_id(field, ItemKind::TextField);
    // An id match wins; the label or hint is the fallback.
    if (!item) item = find(field, ItemKind::TextField);
    if (!item) return false;
    click_item(state, *item);
    type_replacing(*this, state, text);
    return true;
}

bool HeadlessUi::set_drag_value(AppState& state, const std::string& id, long long value, std::size_t n) {
    std::optional<DrawnItem> item;
    std::size_t seen = 0;
    for (const DrawnItem& drawn : recorder_.items) {
        // seen++ == n picks the n-th match from 0; only the last frame's items are searched.
        if (drawn.kind == ItemKind::DragValue && drawn.id == id && seen++ == n) {
            item = drawn;
            break;
        }
    }
    if (!item) return false;
    // Ctrl-click turns an ImGui drag into a text field, so the number can be typed.
    click_item(state, *item, true);
    type_replacing(*this, state, std::to_string(value));
    return true;
}

bool HeadlessUi::choose(AppState& state, const std::string& combo, const std::string& entry) {
    auto box = find_id(combo, ItemKind::Combo);
    if (!box) box = find(combo, ItemKind::Combo);
    if (!box) return false;
    click_item(state, *box);
    // The entry is looked up in the frame recorded after the combo opened.
    const auto choice = find(entry, ItemKind::ComboEntry);
    if (!choice) return false;
    click_item(state, *choice);
    return true;
}

std::optional<DrawnItem> HeadlessUi::find(const std::string& label, std::optional<ItemKind> kind) const {
    for (const DrawnItem& item : recorder_.items) {
        // The first match in drawing order wins.
        if (item.label == label && (!kind || item.kind == *kind)) return item;
    }
    return std::nullopt;
}

std::optional<DrawnItem> HeadlessUi::find_nth(const std::string& label, ItemKind kind, std::size_t n) const {
    std::size_t seen = 0;
    for (const DrawnItem& item : recorder_.items) {
        if (item.label == label && item.kind == kind && seen++ == n) return item;
    }
    return std::nullopt;
}

std::optional<DrawnItem> HeadlessUi::find_id(const std::string& id, std::optional<ItemKind> kind) const {
    for (const DrawnItem& item : recorder_.items) {
        if (item.id == id && (!kind || item.kind == *kind)) return item;
    }
    return std::nullopt;
}

std::size_t HeadlessUi::count(const std::string& label, std::optional<ItemKind> kind) const {
    std::size_t n = 0;
    for (const DrawnItem& item : recorder_.items) {
        if (item.label == label && (!kind || item.kind == *kind)) ++n;
    }
    return n;
}

std::vector<std::string> HeadlessUi::labels(ItemKind kind) const {
    std::vector<std::string> out;
    for (const DrawnItem& item : recorder_.items) {
        if (item.kind == kind) out.push_back(item.label);
    }
    return out;
}

}  // namespace tolvane
