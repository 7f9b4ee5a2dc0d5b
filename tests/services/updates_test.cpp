// The update check, version comparison, and the download, verification, saving and start
// of the installer, against a scripted HTTPS server on 127.0.0.1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/installer_start.h"
#include "platform/sha256.h"
#include "services/updates.h"
#include "services/web_service.h"
#include "support/fake_https_server.h"
#include "support/scoped_env_folder.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpsServer;
using testing::HttpAnswer;
using testing::ScopedTmpDir;

// The explicit length of 21 keeps every byte of the literal, followed by 5000 filler bytes: 5021
// bytes in all, well over the 1000-byte file limit used below.
const std::string kInstallerBytes = std::string("MZ fake installer \x01\x02\x03", 21) + std::string(5000, 'i');

// Unlike the lookup tests' helper, this sets only status and body and leaves the reason phrase as
// HttpAnswer has it.
HttpAnswer body_answer(int status, std::string body) {
    HttpAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

// Joins the fields into JSON by plain concatenation with no escaping, so the arguments must not
// hold quotes or backslashes. The release notes are always "- Faster".
std::string manifest_json(const std::string& version, const std::string& build, const std::string& url,
                          const std::string& sha) {
    return "{\"version\":\"" + version + "\",\"build_number\":\"" + build + "\",\"download_url\":\"" + url +
           "\",\"sha256\":\"" + sha + "\",\"release_notes\":\"- Faster\"}";
}

// An address under /downloads/ on the fake server's host, ending in lower-case ".exe"; the
// download tests route this path.
const std::string kUrl = "https://127.0.0.1/downloads/Tolvane-Setup-v2.2.8-build2208.exe";

TEST(UpdateVersions, NewerReleases) {
    struct Case {
        const char* version;
        const char* build;
        bool newer;
    };
    const Case cases[] = {
        {"2.2.8", "1", true},      {"2.3", "", true},         {"3", "", true},
        {"2.2.6", "9999", false},  {"2.2", "9999", false},    {"2.2.7.0", "", true},
        {"2.2.7.", "", true},      {"2.2.7", "2208", true},   {"2.2.7", "2207", false},
        {"2.2.7", "", false},      {"02.2.7", "2208", true},  {"2.2.7", "2209", true},
        {"123456789012345678901234567890.2.7", "", false},
    };
    for (const Case& c : cases) {
        UpdateManifest m;
        m.version = c.version;
        m.build_number = c.build;
        EXPECT_EQ(is_newer_version(m), c.newer) << c.version << " build " << c.build;
    }
    // Empty parts read as 0: "" gives {0} and ".1..2" gives {0, 1, 0, 2}.
    EXPECT_EQ(parse_version_parts(""), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(parse_version_parts(".1..2"), (std::vector<std::uint64_t>{0, 1, 0, 2}));
    // 18446744073709551615 is the largest 64-bit value and parses; one more overflows and gives 0.
    EXPECT_EQ(parse_version_component("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(parse_version_component("18446744073709551616"), 0u);
    // is_hex_text checks only the characters and accepts empty text, so the 64-digit length is
    // checked separately, as the 63- and 65-digit cases below show.
    EXPECT_TRUE(is_hex_text(""));
    EXPECT_TRUE(is_hex_text("09afAF"));
    EXPECT_FALSE(is_hex_text("0g"));
}

// Each case gets a fresh server answering the Windows update path. The version is checked before
// the digest, so "version and digest bad" names only the version. A download address must start
// with the exact-case approved prefix and end in lower-case ".exe", and the digest must be 64 hex
// digits in either case. Other statuses give the status text, and an announced 2 MiB body gives
// the 1 MiB limit text.
TEST(UpdateCheck, ManifestsGiveTheirMessage) {
    const std::string good_sha(64, 'a');
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string failure;  // empty: no failure
        bool available;
    };
    HttpAnswer redirect = body_answer(302, "");
    redirect.extra_headers = {"Location: https://127.0.0.1/api/v1/updates/elsewhere"};
    HttpAnswer big = body_answer(200, manifest_json("2.2.8", "2208", kUrl, good_sha));
    big.content_length = 2 * 1024 * 1024;
    const Case cases[] = {
        {"newer", body_answer(200, manifest_json("2.2.8", "2208", kUrl, good_sha)), "", true},
        {"current", body_answer(200, manifest_json("2.2.7", "2207", kUrl, good_sha)), "", false},
        {"upper-case digest", body_answer(200, manifest_json("2.2.8", "2208", kUrl, std::string(64, 'F'))), "", true},
        {"leading v", body_answer(200, manifest_json("v2.2.8", "2208", kUrl, good_sha)), "The update version was invalid.", false},
        {"build with plus", body_answer(200, manifest_json("2.2.8", "+2208", kUrl, good_sha)), "The update version was invalid.", false},
        {"version and digest bad", body_answer(200, manifest_json("2.2.8 ", "2208", kUrl, "x")), "The update version was invalid.", false},
        {"http address",
         body_answer(200, manifest_json("2.2.8", "2208", "http://127.0.0.1/downloads/Tolvane-Setup-v2.2.8.exe", good_sha)),
         "The update download address was not approved.", false},
        {"other case prefix",
         body_answer(200, manifest_json("2.2.8", "2208", "https://127.0.0.1/Downloads/Tolvane-Setup-v2.2.8.exe", good_sha)),
         "The update download address was not approved.", false},
        {"capital EXE",
         body_answer(200, manifest_json("2.2.8", "2208", "https://127.0.0.1/downloads/Tolvane-Setup-v2.2.8.EXE", good_sha)),
         "The update download address was not approved.", false},
        {"63 digits", body_answer(200, manifest_json("2.2.8", "2208", kUrl, std::string(63, 'a'))), "The update checksum was invalid.", false},
        {"65 digits", body_answer(200, manifest_json("2.2.8", "2208", kUrl, std::string(65, 'a'))), "The update checksum was invalid.", false},
        {"letter g", body_answer(200, manifest_json("2.2.8", "2208", kUrl, std::string(63, 'a') + "g")), "The update checksum was invalid.", false},
        {"status 500", body_answer(500, "oops"), "Update service returned an error: HTTP status 500", false},
        {"status 404", body_answer(404, "{}"), "Update service returned an error: HTTP status 404", false},
        {"over 1 MiB", big, "Update information was invalid: the answer is larger than the 1 MiB limit", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpsServer server;
        server.answer("/api/v1/updates/windows", c.answer);
        const UpdateMessage message = check_for_update();
        if (c.failure.empty()) {
            if (c.available) {
                ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(message.value));
                EXPECT_EQ(std::get<UpdateAvailable>(message.value).manifest.version, "2.2.8");
            } else {
                EXPECT_TRUE(std::holds_alternative<UpToDate>(message.value));
            }
        } else {
            ASSERT_TRUE(std::holds_alternative<CheckFailed>(message.value));
            EXPECT_EQ(std::get<CheckFailed>(message.value).message, c.failure);
        }
        // The check is one GET and, unlike the station lookups, sends no User-Agent header.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].method, "GET");
        EXPECT_EQ(server.requests()[0].path, "/api/v1/updates/windows");
        EXPECT_EQ(server.requests()[0].headers.count("user-agent"), 0u);
    }
}

// Reader failures start with "Update information was invalid: " followed by the reader's own
// cause, such as the missing sha256 field and its line. Unlike 404 or 500, the unfollowed 302 ends
// here too.
TEST(UpdateCheck, ReaderFailuresNameTheirCause) {
    struct Case {
        std::string body;
        std::string starts;
        int status;
    };
    const Case cases[] = {
        {R"({"version":"2.2.8","build_number":"2208","download_url":"x"})",
         "Update information was invalid: missing field `sha256` at line ", 200},
        {"not json", "Update information was invalid: ", 200},
        {"", "Update information was invalid: ", 302},  // a redirect is not followed
    };
    for (const Case& c : cases) {
        FakeHttpsServer server;
        HttpAnswer a = body_answer(c.status, c.body);
        // Only the redirect case gets a Location header, pointing at another path on the same
        // server.
        if (c.status == 302) a.extra_headers = {"Location: https://127.0.0.1/api/v1/updates/windows2"};
        server.answer("/api/v1/updates/windows", a);
        const UpdateMessage message = check_for_update();
        ASSERT_TRUE(std::holds_alternative<CheckFailed>(message.value)) << c.body;
        EXPECT_EQ(std::get<CheckFailed>(message.value).message.rfind(c.starts, 0), 0u)
            << std::get<CheckFailed>(message.value).message;
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// The block ends the NothingListening scope before the empty host is set.
TEST(UpdateCheck, UnreachableAndUnpreparedTexts) {
    {
        testing::NothingListening nothing;
        const UpdateMessage message = check_for_update();
        ASSERT_TRUE(std::holds_alternative<CheckFailed>(message.value));
        // An unreachable service gives "Update check failed: " followed by details.
        EXPECT_EQ(std::get<CheckFailed>(message.value).message.rfind("Update check failed: ", 0), 0u);
    }
    set_web_service_host_for_tests("");
    const UpdateMessage message = check_for_update();
    // The host is restored right after the check, so the empty host does not reach later tests.
    set_web_service_host_for_tests(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CheckFailed>(message.value));
    EXPECT_EQ(std::get<CheckFailed>(message.value).message,
              "The web service connection could not be prepared: no web service host is set in this build");
}

// The whole check has 15 seconds from its start, however the service stalls: silent once
// the request is in, or sending its answer's head a byte a second.
TEST(UpdateCheck, StalledServiceFailsAtFifteenSeconds) {
    // A check that does not fail returns "no failure", which then fails the prefix check.
    const auto runs = testing::run_against_stalled_server("/api/v1/updates/windows", [] {
        const UpdateMessage message = check_for_update();
        const auto* failed = std::get_if<CheckFailed>(&message.value);
        return failed ? failed->message : std::string("no failure");
    });
    for (const auto& run : runs) {
        SCOPED_TRACE(run.stall);
        EXPECT_EQ(run.text.rfind("Update check failed: ", 0), 0u) << run.text;
        // The failure must come at about 15 seconds: no sooner than 14.5 and under the loose upper
        // bound.
        EXPECT_GE(run.seconds, 14.5);
        EXPECT_LT(run.seconds, 25.0) << "a generous bound on a busy machine";
    }
}

// SetUp swaps in an installer starter that records the command and reports success, so nothing is
// run. It also fills a manifest whose digest is that of kInstallerBytes. TearDown passes nullptr
// to put the default starter back.
class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_installer_starter_for_tests([this](const platform::InstallerCommand& command) -> Status {
            started = command;
            return success();
        });
        manifest.version = "2.2.8";
        manifest.build_number = "2208";
        manifest.download_url = kUrl;
        manifest.sha256 = platform::sha256_hex(kInstallerBytes);
    }
    void TearDown() override { platform::set_installer_starter_for_tests(nullptr); }

    // The downloads land under this folder, in a new folder inside it per download, as the first
    // test below checks.
    ScopedTmpDir temp;
    FakeHttpsServer server;
    UpdateManifest manifest;
    // Stays empty until the recording starter is called; a set value means an installer would have
    // started.
    std::optional<platform::InstallerCommand> started;
};

// The saved path is read back out of the eighth argument, the PowerShell command, between its
// fixed prefix and "' -ArgumentList ". The folder must be new and open only to its owner (0700).
// The file must have no group or other bits and hold exactly the downloaded bytes.
TEST_F(UpdateDownload, VerifiedInstallerIsSavedInANewPrivateFolderAndStarted) {
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", body_answer(200, kInstallerBytes));
    // Upper-case digits in the release description match the lower-case digest.
    for (char& c : manifest.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Status result = download_and_install_update(manifest);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->program, "powershell.exe");
    ASSERT_EQ(started->arguments.size(), 8u);
    const std::string command = started->arguments[7];  // a copy: `started` is reset below
    const std::string prefix = "Start-Process -FilePath '";
    ASSERT_EQ(command.rfind(prefix, 0), 0u) << command;
    const std::size_t end = command.find("' -ArgumentList ");
    const fs::path path = command.substr(prefix.size(), end - prefix.size());
    EXPECT_EQ(path.filename(), "Tolvane-Setup-v2.2.8-build2208.exe");
    EXPECT_EQ(path.parent_path().parent_path(), temp.dir());
    struct stat folder{};
    // lstat does not follow links, so a link in place of the folder or the file would fail S_ISDIR
    // or S_ISREG.
    ASSERT_EQ(::lstat(path.parent_path().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    struct stat file{};
    ASSERT_EQ(::lstat(path.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0077, 0u);
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, kInstallerBytes);

    // A second download gets a folder of its own.
    started.reset();
    // A second run with the same manifest must give a different command, and hence a different
    // folder.
    ASSERT_TRUE(download_and_install_update(manifest).ok());
    ASSERT_TRUE(started);
    EXPECT_NE(started->arguments[7], command);
}

// TMPDIR points at a folder holding both the ASCII apostrophe and a typographic right quote. Each
// is doubled in the command, and the new folder's name starts with the fixed update prefix under
// it.
TEST_F(UpdateDownload, QuotesInTheTemporaryFolderAreDoubledForPowerShell) {
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", body_answer(200, kInstallerBytes));
    const fs::path quoted = temp.dir() / "O'Brien’s files";
    fs::create_directories(quoted);
    setenv("TMPDIR", quoted.c_str(), 1);
    ASSERT_TRUE(download_and_install_update(manifest).ok());
    ASSERT_TRUE(started);
    const std::string& command = started->arguments[7];
    const std::string expected_start = "Start-Process -FilePath '" + temp.dir().string() + "/O''Brien’’s files/Tolvane-Update-";
    EXPECT_EQ(command.rfind(expected_start, 0), 0u) << command;
    EXPECT_NE(command.find("/Tolvane-Setup-v2.2.8-build2208.exe' -ArgumentList '/VERYSILENT','/SUPPRESSMSGBOXES',"
                           "'/NORESTART','/CLOSEAPPLICATIONS' -Verb RunAs"),
              std::string::npos)
        << command;
}

// A link is planted at the installer's plain name in the temporary folder, pointing at another
// file. It must stay a link to that file, which keeps its text, because the installer goes only
// into the new folder.
TEST_F(UpdateDownload, PlantedFileOrLinkAtTheOldNameStaysUntouched) {
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", body_answer(200, kInstallerBytes));
    const fs::path victim = temp.dir() / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, temp.dir() / "Tolvane-Setup-v2.2.8-build2208.exe");
    ASSERT_TRUE(download_and_install_update(manifest).ok());
    EXPECT_TRUE(fs::is_symlink(temp.dir() / "Tolvane-Setup-v2.2.8-build2208.exe"));
    EXPECT_EQ(fs::read_symlink(temp.dir() / "Tolvane-Setup-v2.2.8-build2208.exe"), victim);
    std::ifstream in(victim);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

// The fixture's server answers each case in turn, replacing the route. A wrong digest, an
// announced 600 MiB body over the 512 MiB limit, and status 404 each fail with their own text,
// start nothing and leave the temporary folder empty.
TEST_F(UpdateDownload, FailuresWriteNothingAndStartNothing) {
    struct Case {
        const char* name;
        HttpAnswer answer;
        std::string sha;  // empty: the right digest
        std::string failure;
    };
    HttpAnswer huge = body_answer(200, kInstallerBytes);
    huge.content_length = 600ull * 1024 * 1024;
    const Case cases[] = {
        {"wrong digest", body_answer(200, kInstallerBytes), std::string(64, '0'),
         "The downloaded installer did not pass its security checksum."},
        {"over 512 MiB", huge, "", "The update download is larger than the 512 MiB limit."},
        {"status 404", body_answer(404, ""), "", "Update download returned an error: HTTP status 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", c.answer);
        UpdateManifest m = manifest;
        if (!c.sha.empty()) m.sha256 = c.sha;
        const Status result = download_and_install_update(m);
        EXPECT_EQ(result.error(), c.failure);
        EXPECT_FALSE(started);
        EXPECT_EQ(temp.entries(), 0u);
    }
}

TEST_F(UpdateDownload, AFailedWriteLeavesNoFolderBehind) {
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", body_answer(200, kInstallerBytes));
    // Files of this process may grow to 1000 bytes: the installer's write fails half way.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ is ignored because a write past the limit would otherwise kill the process. Ignored,
    // the write fails with EFBIG, reported as "File too large".
    const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1000;
    // Only the soft limit is lowered, so the previous one can be set back.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are set back right after this call, before any check writes
    // output.
    const Status result = download_and_install_update(manifest);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previous_handler);
    EXPECT_EQ(result.error(), "Could not save the update: File too large");
    EXPECT_FALSE(started);
    // The new folder of the half-written file is removed too, so temp holds nothing.
    EXPECT_EQ(temp.entries(), 0u);
}

TEST_F(UpdateDownload, AnAddressTheClientRefusesIsADownloadFailure) {
    // Approved by its prefix, but with a port no client accepts.
    set_web_service_host_for_tests("127.0.0.1:99999");
    // The address is built from approved_download_prefix() after the host change, so it carries
    // port 99999, past 65535. The failure starts with "Update download failed: ", and nothing is
    // requested, started or written.
    manifest.download_url = approved_download_prefix() + "2.2.8-build2208.exe";
    const Status result = download_and_install_update(manifest);
    EXPECT_EQ(result.error().rfind("Update download failed: ", 0), 0u) << result.error();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(started);
    EXPECT_EQ(temp.entries(), 0u);
}

// With the default starter and no PowerShell found, the result is the start failure text.
TEST_F(UpdateDownload, WithoutPowerShellTheStartFailsAndNothingRuns) {
    platform::set_installer_starter_for_tests(nullptr);
    server.answer("/downloads/Tolvane-Setup-v2.2.8-build2208.exe", body_answer(200, kInstallerBytes));
    const Status result = download_and_install_update(manifest);
    EXPECT_EQ(result.error(), "Could not start the updater: PowerShell is not available on this system");
}

// The command is powershell.exe with seven fixed options and one -Command text. Inside its
// single-quoted path every single-quote mark is doubled: the ASCII apostrophe and the typographic
// ‘ ’ ‚ ‛ marks. The double marks “ ” stay single.
TEST(InstallerCommand, EightArgumentsWithEveryQuoteDoubled) {
    const platform::InstallerCommand command =
        platform::installer_command(fs::path("/tmp/O'Brien’s ‘x‚y‛ “z”/Tolvane-Setup-v2.2.8-build2208.exe"));
    EXPECT_EQ(command.program, "powershell.exe");
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{
                  "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-Command",
                  "Start-Process -FilePath '/tmp/O''Brien’’s ‘‘x‚‚y‛‛ “z”/Tolvane-Setup-v2.2.8-build2208.exe' "
                  "-ArgumentList '/VERYSILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS' -Verb RunAs"}));
    EXPECT_EQ(platform::powershell_single_quoted("plain"), "plain");
    // Two quotes become four; text without quote marks comes back unchanged.
    EXPECT_EQ(platform::powershell_single_quoted("''"), "''''");
    // A cut-off sequence at the end is kept as it is.
    EXPECT_EQ(platform::powershell_single_quoted("a\xE2\x80"), "a\xE2\x80");
}

// The well-known SHA-256 digests of the empty message and "abc", in lower-case hex.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(platform::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(platform::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tolvane
