/*
 * Checks the web service for a newer Windows release and, once the operator approves, downloads,
 * verifies and starts its installer. check_for_update GETs the manifest, parses it, rejects it
 * through update_manifest_refusal if needed, and compares it with the running version.
 * download_and_install_update repeats the refusal check, fetches the installer, and compares its
 * SHA-256 with the manifest both before and after writing it to a private folder, then starts it.
 * Both run one at a time as background jobs in state.update_task, and update_task_is_download
 * tells poll_update_task which kind is running. A found release waits in state.pending_update
 * until approve_update or postpone_update.
 */
#include "services/updates.h"

#include <limits>

#include "config/json_reader.h"
#include "config/text.h"
#include "live/station_output.h"
#include "platform/installer_start.h"
#include "platform/sha256.h"
#include "services/answer_limits.h"
#include "services/background_job.h"
#include "services/web_service.h"
#include "state/app_state.h"

namespace tolvane {
namespace {

// Every field except release_notes is required, so a manifest missing any of them fails to parse.
bool read_update_manifest(json::Reader& r, UpdateManifest& out) {
    static const json::Field<UpdateManifest> fields[] = {
        {"version", true, [](json::Reader& r, UpdateManifest& m) { return r.read_string(m.version); }},
        {"build_number", true, [](json::Reader& r, UpdateManifest& m) { return r.read_string(m.build_number); }},
        {"download_url", true, [](json::Reader& r, UpdateManifest& m) { return r.read_string(m.download_url); }},
        {"sha256", true, [](json::Reader& r, UpdateManifest& m) { return r.read_string(m.sha256); }},
        {"release_notes", false, [](json::Reader& r, UpdateManifest& m) { return r.read_string(m.release_notes); }},
    };
    return json::read_record(r, "UpdateManifest", fields, out);
}

// A version or build number longer than a real one, in words; nothing when both fit.
std::optional<std::string> overlong_version(const UpdateManifest& m) {
    // The version is checked first, so when both are too long only the version is named.
    const char* what = m.version.size() > kVersionTextMaxChars        ? "version"
                       : m.build_number.size() > kVersionTextMaxChars ? "build number"
                                                                      : nullptr;
    if (!what) return std::nullopt;
    return std::string("the ") + what + " is longer than " + std::to_string(kVersionTextMaxChars) + " characters";
}

// An empty text passes. With dots_allowed false, only digits pass.
bool only_digits_and_dots(std::string_view text, bool dots_allowed) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (dots_allowed && c == '.'))) return false;
    }
    return true;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string http_error_description(long status) { return "HTTP status " + std::to_string(status); }

// Gives whole mebibytes rounded down, so a limit of 5 MiB plus one byte reads "5 MiB".
std::string limit_text(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// These two builders give a failed check and a failed download the message shapes that
// poll_update_task reports.
UpdateMessage check_failed(std::string text) { return UpdateMessage{CheckFailed{std::move(text)}}; }
UpdateMessage install_failed(std::string text) { return UpdateMessage{InstallFinished{fail(std::move(text))}}; }

constexpr const char* kChecksumFailure = "The downloaded installer did not pass its security checksum.";
constexpr const char* kInvalidInformation = "Update information was invalid: ";
constexpr const char* kAddressNotApproved = "The update download address was not approved.";

// The installer's name is built from the version and the build number alone.
static_assert(sizeof "Tolvane-Setup-v-build.exe" - 1 + 2 * kVersionTextMaxChars < 255,
              "the installer's file name must fit every system's file-name limit");

// A character that could take the request out of its folder, cut its path short or
// change what the server is asked for.
bool unsafe_in_address(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == ' ' || c == '\\' || c == '?' || c == '#' || c == '@';
}

}  // namespace

std::string manifest_address() { return "https://" + web_service_host() + "/api/v1/updates/windows"; }
std::string approved_download_prefix() { return "https://" + web_service_host() + "/downloads/Tolvane-Setup-v"; }

// Reads decimal digits into 64 bits; empty text, any other character, or a value past the 64-bit
// maximum all give 0. The overflow test runs before the multiply, so value grows only while
// value*10+digit still fits. Example: "12" gives 12, and "1a" gives 0.
std::uint64_t parse_version_component(std::string_view part) {
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Splits at every dot and reads each piece with parse_version_component. So "2.10.3" gives
// {2,10,3}, "1..3" gives {1,0,3}, "2." gives {2,0}, and an empty text gives {0}.
std::vector<std::uint64_t> parse_version_parts(std::string_view version) {
    std::vector<std::uint64_t> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t dot = version.find('.', begin);
        // With no further dot the length is npos, which substr takes as the rest of the text.
        parts.push_back(parse_version_component(version.substr(begin, dot == std::string_view::npos ? dot : dot - begin)));
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    return parts;
}

bool is_newer_version(const UpdateManifest& manifest) {
    const std::vector<std::uint64_t> release = parse_version_parts(manifest.version);
    const std::vector<std::uint64_t> running = {2, 2, 7};
    const std::size_t shared = std::min(release.size(), running.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (release[i] > running[i]) return true;
        if (release[i] < running[i]) return false;
    }
    if (release.size() != running.size()) return release.size() > running.size();
    return parse_version_component(manifest.build_number) >= 2208;
}

// An empty text passes; the 64-character length is checked separately in update_manifest_refusal.
bool is_hex_text(std::string_view text) {
    for (char c : text) {
        if (hex_value(c) < 0) return false;
    }
    return true;
}

// Accepts only a URL that starts with the approved download prefix and ends in .exe, then scans
// every byte. Because the text ends in ".exe", every '%' stands at least five places from the end,
// so each escape is decoded. An escape for '.', '/' or any character unsafe_in_address refuses,
// such as "%2e" or "%2F", is rejected.
bool download_address_is_approved(std::string_view url) {
    if (url.rfind(approved_download_prefix(), 0) != 0 || !ends_with(url, ".exe")) return false;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (unsafe_in_address(c)) return false;
        // C1 control characters (U+0080 to U+009F) in their UTF-8 form.
        if (c == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(url[i + 1]) <= 0x9F) {
            return false;
        }
        if (c == '%' && i + 2 < url.size()) {
            const int high = hex_value(url[i + 1]);
            const int low = hex_value(url[i + 2]);
            if (high >= 0 && low >= 0) {
                const unsigned char decoded = static_cast<unsigned char>(high * 16 + low);
                if (decoded == '.' || decoded == '/' || unsafe_in_address(decoded)) return false;
            }
        }
    }
    // Dot segments: the client would resolve them and ask for a path outside the folder.
    const std::size_t path = url.find('/', sizeof "https://" - 1);
    for (std::size_t begin = path; begin != std::string_view::npos && begin < url.size();) {
        const std::size_t end = url.find('/', begin + 1);
        const std::string_view segment = url.substr(begin + 1, end == std::string_view::npos ? end : end - begin - 1);
        if (segment == "." || segment == "..") return false;
        begin = end;
    }
    return true;
}

// Only release_notes is cut here, to kReleaseNotesBounds. The other fields are judged by
// update_manifest_refusal, which the callers run afterwards.
Result<UpdateManifest> read_update_manifest_answer(std::string_view body) {
    Result<UpdateManifest> manifest = json::read_text<UpdateManifest>(body, read_update_manifest);
    if (!manifest.ok()) return manifest;
    UpdateManifest& m = manifest.value();
    m.release_notes = bounded_text(m.release_notes, kReleaseNotesBounds);
    return manifest;
}

// Runs its checks in a fixed order and returns the first reason: length, characters, download
// address, then a 64-character hex checksum. An empty result means the manifest is acceptable.
std::optional<std::string> update_manifest_refusal(const UpdateManifest& m) {
    if (std::optional<std::string> overlong = overlong_version(m)) return kInvalidInformation + *overlong;
    if (!only_digits_and_dots(m.version, true) || !only_digits_and_dots(m.build_number, false)) {
        return std::string("The update version was invalid.");
    }
    if (!download_address_is_approved(m.download_url)) return std::string(kAddressNotApproved);
    if (m.sha256.size() != 64 || !is_hex_text(m.sha256)) return std::string("The update checksum was invalid.");
    return std::nullopt;
}

// The refusal check limits version and build number to digits and dots, so neither can bring a
// path separator into the name.
std::string installer_file_name(const UpdateManifest& manifest) {
    return "Tolvane-Setup-v" + manifest.version + "-build" + manifest.build_number + ".exe";
}

// The manifest must pass update_manifest_refusal before the version comparison. So an invalid
// manifest is reported as a failed check even when it would not be newer.
UpdateMessage check_for_update() {
    Result<ServiceClient> client = prepare_client(std::nullopt, std::chrono::seconds(15), "");
    if (!client.ok()) return check_failed(client.error());
    platform::HttpsOutcome outcome =
        send_request(*client, platform::HttpsMethod::Get, manifest_address(), "", kLookupBodyLimit);
    if (auto* failure = std::get_if<platform::HttpsFailure>(&outcome)) {
        if (failure->kind == platform::HttpsFailureKind::Setup) {
            return check_failed(connection_not_prepared(failure->description));
        }
        return check_failed("Update check failed: " + failure->description);
    }
    const platform::HttpsResponse& response = std::get<platform::HttpsResponse>(outcome);
    // Only 4xx and 5xx statuses count as errors; any other status goes on to parsing.
    if (response.status >= 400 && response.status <= 599) {
        return check_failed("Update service returned an error: " + http_error_description(response.status));
    }
    if (response.body_over_limit) {
        return check_failed("Update information was invalid: the answer is larger than the " +
                            limit_text(kLookupBodyLimit) + " limit");
    }
    Result<UpdateManifest> manifest = read_update_manifest_answer(response.body);
    // The parser's own error text follows the kInvalidInformation prefix.
    if (!manifest.ok()) return check_failed(kInvalidInformation + manifest.error());
    const UpdateManifest& m = manifest.value();
    if (std::optional<std::string> refused = update_manifest_refusal(m)) return check_failed(std::move(*refused));
    if (is_newer_version(m)) return UpdateMessage{UpdateAvailable{m}};
    return UpdateMessage{UpToDate{}};
}

Status download_and_install_update(const UpdateManifest& manifest) {
    // Only what the check accepted is fetched: nothing else reaches the network.
    if (std::optional<std::string> refused = update_manifest_refusal(manifest)) return fail(std::move(*refused));
    Result<ServiceClient> client = prepare_client(std::nullopt, std::chrono::seconds(300), "");
    if (!client.ok()) return fail(client.error());
    platform::HttpsOutcome outcome =
        send_request(*client, platform::HttpsMethod::Get, manifest.download_url, "", kInstallerBodyLimit);
    // An address the client will not send (set-up) fails like one that was not answered.
    if (auto* failure = std::get_if<platform::HttpsFailure>(&outcome)) {
        return fail("Update download failed: " + failure->description);
    }
    platform::HttpsResponse& response = std::get<platform::HttpsResponse>(outcome);
    if (response.status >= 400 && response.status <= 599) {
        return fail("Update download returned an error: " + http_error_description(response.status));
    }
    if (response.body_over_limit) {
        return fail("The update download is larger than the " + limit_text(kInstallerBodyLimit) + " limit.");
    }
    // The digest of the bytes in memory, before anything is written.
    const std::string digest = platform::sha256_hex(response.body);
    // An empty digest counts as a mismatch. The comparison ignores ASCII case, so upper- and
    // lower-case hex compare equal.
    if (digest.empty() || !equals_ignore_ascii_case(digest, manifest.sha256)) return fail(kChecksumFailure);

    // A folder of its own for this download, and a file created new in it: nothing planted
    // in the shared temporary folder can stand in for the installer.
    Result<std::filesystem::path> folder = platform::make_private_temp_folder("Tolvane-Update-");
    if (!folder.ok()) return fail("Could not save the update: " + folder.error());
    // The file name comes from the version and build number that passed the refusal check above.
    const std::filesystem::path path = folder.value() / installer_file_name(manifest);
    if (Status written = platform::write_new_private_file(path, response.body); !written.ok()) {
        // The failed write took its part of the file away; the folder made for it goes too.
        std::error_code ignored;
        std::filesystem::remove(folder.value(), ignored);
        return fail("Could not save the update: " + written.error());
    }
    // The downloaded copy goes before the saved one is read back: at most one installer is
    // held in memory at a time.
    std::string().swap(response.body);
    // What is started is what was checked: the saved file is read back and checked again.
    Result<std::string> saved = platform::read_private_file(path);
    if (!saved.ok()) return fail("Could not save the update: " + saved.error());
    const std::string saved_digest = platform::sha256_hex(saved.value());
    if (saved_digest.empty() || !equals_ignore_ascii_case(saved_digest, manifest.sha256)) return fail(kChecksumFailure);

    // Success here means only that the installer was started; poll_update_task then sets
    // close_requested.
    if (Status started = platform::start_installer(platform::installer_command(path)); !started.ok()) {
        return fail("Could not start the updater: " + started.error());
    }
    return success();
}

// Only one update job runs at a time. Clearing update_task_is_download makes a lost job report as
// a failed check, and an empty host is shown as "the update service".
void start_update_check(AppState& state) {
    if (state.update_task) return;
    const std::string host = web_service_host();
    state.update_status = "Checking " + (host.empty() ? std::string("the update service") : host) + " for updates…";
    state.update_task_is_download = false;
    state.update_task = start_background_job<UpdateMessage>([] { return check_for_update(); }, check_failed);
}

// The kind flag is read before the message is taken, so a job that ends without its own message
// gets the failure shape of the job that was running. The flag is cleared once any message
// arrives.
void poll_update_task(AppState& state) {
    const bool download = state.update_task_is_download;
    auto message = take_job_message<UpdateMessage>(
        state.update_task, download ? std::function<UpdateMessage(std::string)>(install_failed)
                                    : std::function<UpdateMessage(std::string)>(check_failed));
    if (!message) return;
    state.update_task_is_download = false;
    if (std::holds_alternative<UpToDate>(message->value)) {
        state.update_status = std::string("Tolvane v") + kAppVersion + " build " + kBuildNumber + " is current.";
    } else if (auto* failed = std::get_if<CheckFailed>(&message->value)) {
        state.update_status = "Could not check for updates: " + failed->message;
    } else if (auto* available = std::get_if<UpdateAvailable>(&message->value)) {
        state.update_status = "Tolvane v" + available->manifest.version + " build " + available->manifest.build_number +
                              " is available and waiting for your approval.";
        // The manifest is moved out of the message into pending_update, where it waits for
        // approve_update or postpone_update.
        state.pending_update = std::move(available->manifest);
    } else if (auto* finished = std::get_if<InstallFinished>(&message->value)) {
        if (finished->outcome.ok()) {
            state.update_status = "The verified update installer is starting. Tolvane will close now.";
            state.close_requested = true;
        } else {
            state.update_status = "Automatic update failed: " + finished->outcome.error();
        }
    }
}

// With nothing pending, the status shows an empty version.
void postpone_update(AppState& state) {
    const std::string version = state.pending_update ? state.pending_update->version : std::string();
    state.pending_update.reset();
    state.update_status = "Update v" + version + " postponed. Use Settings to check again.";
}

void approve_update(AppState& state) {
    if (!state.pending_update) return;
    // Another update job runs: the release is dropped and nothing is stopped, so no output
    // goes off the air for an update that would not start.
    if (state.update_task) {
        state.pending_update.reset();
        return;
    }
    // A release the download would refuse stops nothing either.
    if (std::optional<std::string> refused = update_manifest_refusal(*state.pending_update)) {
        state.pending_update.reset();
        state.update_status = "Automatic update failed: " + *refused;
        return;
    }
    // Outputs are stopped only after both early returns above, that is, only for a release the
    // download will accept.
    if (!state.running_outputs.empty()) stop_all_outputs(state, "software update approved");
    // The manifest is moved into the job's copy and the pending slot is cleared, so a second
    // approval returns at the first check without starting anything.
    UpdateManifest manifest = std::move(*state.pending_update);
    state.pending_update.reset();
    state.update_status = "Downloading Tolvane v" + manifest.version + "…";
    state.update_task_is_download = true;
    state.update_task = start_background_job<UpdateMessage>(
        [manifest] { return UpdateMessage{InstallFinished{download_and_install_update(manifest)}}; }, install_failed);
}

// An output counts as on the air only when it has a stats block whose running flag is set. Entries
// in running_outputs without both are skipped.
bool any_output_on_air(const AppState& state) {
    for (const auto& [index, output] : state.running_outputs) {
        (void)index;
        if (output.handle.stats && output.handle.stats->running.load()) return true;
    }
    return false;
}

}  // namespace tolvane
