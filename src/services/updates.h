#pragma once
// The update check, the update window's actions, and the download, verification and start
// of the installer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "services/web_records.h"

namespace tolvane {

struct AppState;

// "https://{host}/api/v1/updates/windows" and "https://{host}/downloads/Tolvane-Setup-v".
std::string manifest_address();
std::string approved_download_prefix();

// Starts the background check unless an update job runs.
void start_update_check(AppState& state);
// Blocking: the check's message (UpdateAvailable, UpToDate or CheckFailed).
UpdateMessage check_for_update();
// Blocking: downloads, verifies, saves and starts the installer.
Status download_and_install_update(const UpdateManifest& manifest);

// An answer body read as an UpdateManifest, its release notes bounded for the screen
// (update_manifest_refusal then checks what it says). Failure: the reader's description
// of the fault.
Result<UpdateManifest> read_update_manifest_answer(std::string_view body);
// The text of the first rule the release description breaks (length of version and build,
// their characters, the download address, the digest), or nothing when it keeps them all.
std::optional<std::string> update_manifest_refusal(const UpdateManifest& manifest);
// True when the address lies under the approved download prefix, ends in ".exe" and can
// only name a file there: no dot segment, no encoded dot, slash, backslash or control
// character, no backslash, control character, space, "?", "#" or "@".
bool download_address_is_approved(std::string_view url);

bool is_newer_version(const UpdateManifest& manifest);
std::vector<std::uint64_t> parse_version_parts(std::string_view version);
std::uint64_t parse_version_component(std::string_view part);
bool is_hex_text(std::string_view text);

// The installer's file name for a release.
std::string installer_file_name(const UpdateManifest& manifest);

// Applies the update job's message, when one has arrived.
void poll_update_task(AppState& state);
// The update window's two actions.
void postpone_update(AppState& state);
void approve_update(AppState& state);

// True when an entry of running_outputs has a running sender.
bool any_output_on_air(const AppState& state);

}  // namespace tolvane
