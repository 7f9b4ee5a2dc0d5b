#include "config/unicode_case.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace tolvane {
namespace {

locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

struct Decoded {
    char32_t code = 0;
    bool valid = false;
    std::size_t length = 1;
};

Decoded decode(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, true, 1};
    std::size_t n = 0;
    char32_t code = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        code = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        code = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        code = b0 & 0x07;
    } else {
        return {};
    }
    if (i + n > text.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < minimum[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, true, n};
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_cased(char32_t c) {
    const locale_t locale = utf8_locale();
    const auto w = static_cast<wint_t>(c);
    return locale != static_cast<locale_t>(0) && (iswupper_l(w, locale) || iswlower_l(w, locale));
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    std::vector<Decoded> chars;
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decode(text, i);
        if (!d.valid) {
            d.code = static_cast<unsigned char>(text[i]);
            d.length = 1;
        }
        chars.push_back(d);
        i += d.length;
    }
    const locale_t locale = utf8_locale();
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Decoded& d = chars[k];
        if (!d.valid) {
            out.push_back(text[offset]);
        } else if (d.code == 0x130) {
            out += "i\xCC\x87";  // i + COMBINING DOT ABOVE
        } else if (d.code == 0x3A3) {
            const bool after_cased = k > 0 && chars[k - 1].valid && is_cased(chars[k - 1].code);
            const bool before_cased =
                k + 1 < chars.size() && chars[k + 1].valid && is_cased(chars[k + 1].code);
            encode(after_cased && !before_cased ? 0x3C2 : 0x3C3, out);
        } else if (d.code < 0x80) {
            const char c = static_cast<char>(d.code);
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else if (locale != static_cast<locale_t>(0)) {
            encode(static_cast<char32_t>(towlower_l(static_cast<wint_t>(d.code), locale)), out);
        } else {
            encode(d.code, out);
        }
        offset += d.length;
    }
    return out;
}

}  // namespace tolvane
