// SHA-256 through the Windows CNG (BCrypt) interface (Windows).
#ifdef _WIN32
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

namespace tolvane::platform {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[32];
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // BCrypt calls return NTSTATUS, and a negative value means failure.
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    // BCryptHashData takes at most 4 GiB a call.
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (ok && left > 0) {
        // The data is fed in pieces of 0x40000000 bytes (1 GiB). For example, 2.5 GiB goes in as
        // 1, 1 and 0.5 GiB.
        const ULONG chunk = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        ok = ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), chunk, 0) >= 0;
        data += chunk;
        left -= chunk;
    }
    ok = ok && ::BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    // Cleanup runs whether or not hashing succeeded. The hash handle is destroyed only if it was
    // created.
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    // Any failed step gives the empty text, never a partial digest.
    if (!ok) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned char byte : digest) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

}  // namespace tolvane::platform
#endif
