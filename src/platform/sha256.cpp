// SHA-256 through OpenSSL's EVP interface (Linux).
#ifndef _WIN32
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace tolvane::platform {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed call, or any length other than 32, gives the empty text.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, so byte 0xA5 gives "a5".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

}  // namespace tolvane::platform
#endif
