// The Windows update installer's folder, run under Wine: only the user who downloaded may
// change it; SYSTEM and the Administrators group may read and run what it holds (the
// installer is started elevated, possibly as another administrator); nothing is inherited
// from the temporary folder.
#ifdef _WIN32

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/installer_start.h"

namespace tolvane::platform {
namespace {

// Returns the SID in its "S-1-..." text form, or "?" if conversion fails; the buffer Windows
// allocates is freed after copying.
std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring out(text);
    LocalFree(text);
    return out;
}

// Returns the process user's SID text, or an empty string if the token cannot be opened or read.
// The first GetTokenInformation call, with no buffer, only reports the size the second needs.
std::wstring current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    std::wstring sid;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        sid = sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    }
    CloseHandle(token);
    return sid;
}

// Rights and entry flags gathered for one SID. The mask is ORed over all its entries, while flags
// keep the last entry's value.
struct Grant {
    ACCESS_MASK mask = 0;
    BYTE flags = 0;
};

// The allowing entries of the descriptor's access list by SID.
std::map<std::wstring, Grant> grants_of(PSECURITY_DESCRIPTOR descriptor) {
    std::map<std::wstring, Grant> grants;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // A missing or null list fails, since a null list gives everyone full access.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
        ADD_FAILURE() << "no access list";
        return grants;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Every entry must allow; any other kind fails the test, and the remaining entries are
        // still read.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            ADD_FAILURE() << "an entry other than an allowing one";
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // Keyed by SID text, so the checks below can look up "S-1-5-18" and the others directly.
        Grant& grant = grants[sid_text(&allowed->SidStart)];
        grant.mask |= allowed->Mask;
        grant.flags = header->AceFlags;
    }
    return grants;
}

// The folder's access list as the system reads the descriptor it is made with (Wine keeps
// no access lists on its files, so the list is read from the descriptor itself).
TEST(WindowsInstallerFolder, OwnerAloneWritesSystemAndAdministratorsReadAndRun) {
    const std::wstring user = current_user_sid();
    ASSERT_FALSE(user.empty());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is built from the SDDL text the installer folder is made with.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(installer_folder_sddl(user).c_str(),
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    // SE_DACL_PROTECTED blocks entries inherited from the parent folder.
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "entries of the temporary folder would be inherited";
    const auto grants = grants_of(descriptor);
    // The grants were copied into strings, so the descriptor can be freed before the checks.
    LocalFree(descriptor);

    constexpr ACCESS_MASK kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    // Any write, delete, permission or owner change, including the generic write and all rights;
    // readers must hold none of these bits.
    constexpr ACCESS_MASK kAnyChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                       FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL;
    constexpr BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    // Exactly three SIDs: the user, SYSTEM and Administrators.
    ASSERT_EQ(grants.size(), 3u);
    ASSERT_EQ(grants.count(user), 1u);
    EXPECT_EQ(grants.at(user).mask & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    EXPECT_EQ(grants.at(user).flags & kInherited, kInherited);
    for (const wchar_t* reader : {L"S-1-5-18", L"S-1-5-32-544"}) {  // SYSTEM, Administrators
        // SCOPED_TRACE takes a narrow string, so the wide SID goes through a path for conversion.
        SCOPED_TRACE(std::filesystem::path(reader).string());
        ASSERT_EQ(grants.count(reader), 1u);
        EXPECT_EQ(grants.at(reader).mask & kReadAndRun, kReadAndRun);
        EXPECT_EQ(grants.at(reader).mask & kAnyChange, 0u);
        EXPECT_EQ(grants.at(reader).flags & kInherited, kInherited) << "files made inside take the entry too";
    }
}

TEST(WindowsInstallerFolder, FolderIsMadeNewAndTheInstallerWrittenInIt) {
    const Result<std::filesystem::path> first = make_private_temp_folder("Tolvane-Update-Test-");
    const Result<std::filesystem::path> second = make_private_temp_folder("Tolvane-Update-Test-");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    // Two calls with the same prefix must give two different folders.
    EXPECT_NE(first.value(), second.value());
    const std::filesystem::path installer = first.value() / "Tolvane-Setup-v2.2.8-build2208.exe";
    ASSERT_TRUE(write_new_private_file(installer, "MZ installer").ok());
    EXPECT_EQ(read_private_file(installer).value(), "MZ installer");
    // Writing to a path that already exists fails instead of overwriting it.
    EXPECT_FALSE(write_new_private_file(installer, "planted").ok()) << "an existing file is never reused";
    // The error_code overload keeps cleanup failures from throwing at the end of the test.
    std::error_code ignored;
    std::filesystem::remove_all(first.value(), ignored);
    std::filesystem::remove_all(second.value(), ignored);
}

}  // namespace
}  // namespace tolvane::platform

#endif
