// The Tolvane program: one main window, drawn on demand.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "main/app_create.h"
#include "state/app_state.h"
#include "main/fonts.h"
#include "main/frame.h"
#include "main/item_recorder.h"

namespace {

std::string g_last_glfw_error = "the window could not be created";
bool g_input_seen = false;

void on_glfw_error(int /*code*/, const char* description) {
    if (description) g_last_glfw_error = description;
}

// Input and window events: after any of them the next frames are drawn at once, so the
// toolkit settles (hover, clicks, a page switched by a click).
void on_cursor_pos(GLFWwindow*, double, double) { g_input_seen = true; }
void on_mouse_button(GLFWwindow*, int, int, int) { g_input_seen = true; }
void on_scroll(GLFWwindow*, double, double) { g_input_seen = true; }
void on_key(GLFWwindow*, int, int, int, int) { g_input_seen = true; }
void on_char(GLFWwindow*, unsigned int) { g_input_seen = true; }
void on_focus(GLFWwindow*, int) { g_input_seen = true; }
void on_cursor_enter(GLFWwindow*, int) { g_input_seen = true; }
void on_window_size(GLFWwindow*, int, int) { g_input_seen = true; }
void on_refresh(GLFWwindow*) { g_input_seen = true; }

int fail(const std::string& message) {
    std::fprintf(stderr, "Error: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main() {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return fail(g_last_glfw_error);

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // Shown only once its size limits are set, so no one sees it without them.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(1280, 820, "Tolvane", nullptr, nullptr);
    if (!window) {
        const std::string message = g_last_glfw_error;
        glfwTerminate();
        return fail(message);
    }
    glfwSetWindowSizeLimits(window, 1000, 650, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwShowWindow(window);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    // Our callbacks first: the toolkit's back-end chains to them.
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetWindowSizeCallback(window, on_window_size);
    glfwSetWindowRefreshCallback(window, on_refresh);

    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is saved at close
    io.LogFilename = nullptr;
    tolvane::load_ui_fonts(io);
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext(context);
        glfwDestroyWindow(window);
        glfwTerminate();
        return fail("the graphics back-end could not be started");
    }

    bool web_job_running = false;
    {
        std::unique_ptr<tolvane::AppState> state = tolvane::create_app_state(context);
        int settle_frames = 2;  // the first frames are drawn at once
        std::optional<std::uint32_t> repaint_ms;
        while (!glfwWindowShouldClose(window)) {
            if (settle_frames > 0) {
                glfwPollEvents();
                --settle_frames;
            } else if (repaint_ms) {
                glfwWaitEventsTimeout(*repaint_ms / 1000.0);
            } else {
                glfwWaitEvents();  // idle: no frame and no CPU until something happens
            }
            if (g_input_seen) {
                g_input_seen = false;
                settle_frames = 2;
            }
            if (glfwWindowShouldClose(window)) break;

            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            // This back-end reads the pointer only while the window has the input focus;
            // a pointer over the window counts too (as in later back-ends), so the first
            // click on a window without focus, or on a desktop without a window manager,
            // lands where it points.
            if (!glfwGetWindowAttrib(window, GLFW_FOCUSED) && glfwGetWindowAttrib(window, GLFW_HOVERED)) {
                double x = 0;
                double y = 0;
                glfwGetCursorPos(window, &x, &y);
                io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
            }
            ImGui::NewFrame();
            tolvane::update_frame(*state, context);
            tolvane::end_recorded_frame();
            ImGui::Render();
            int width = 0;
            int height = 0;
            glfwGetFramebufferSize(window, &width, &height);
            glViewport(0, 0, width, height);
            glClearColor(7 / 255.0f, 24 / 255.0f, 46 / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);

            repaint_ms = state->repaint_after_ms;
            if (state->close_requested) glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        web_job_running = state->fcc_lookup_task || state->dma_lookup_task || state->update_task;
        // Releasing the state stops and joins every sender; nothing is saved or logged.
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(context);
    glfwDestroyWindow(window);
    glfwTerminate();
    if (web_job_running) {
        // A web worker may still wait inside the TLS library: end at once, without running
        // the libraries' exit handlers under it. Every file is already closed.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
