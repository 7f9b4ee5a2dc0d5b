/*
 * Shared UTF-8 and ASCII text helpers. decode_utf8 judges every sequence for trimming, whole-text
 * validation, the piece check and the replacement walk, so they all agree on what is valid.
 * sanitize_utf8 and sanitized_utf8_size share walk_utf8, so the size matches without building the
 * text. Utf8PieceCheck keeps an unfinished character in `held` between calls to take, and finish
 * is read only after the last piece.
 */
#include "config/text.h"

#include <cstdint>
#include <cstring>

namespace tolvane {

// Precondition: i < text.size(). Lead bytes C0, C1 and F5 to FF are rejected at once, and each
// continuation byte adds six bits. The final check rejects overlong forms, values above U+10FFFF
// and surrogates: E0 80 80 decodes to 0, below the 0x800 minimum, so it returns 0.
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    std::uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, not read past the end.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

namespace {

// Length of a white-space character ending at text[end-1], or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    // White-space characters take one to three bytes, so only those lengths are tried, and the
    // first that decodes to exactly that length decides. Example: for U+3000 (E3 80 80), lengths 1
    // and 2 start at continuation bytes and fail, and length 3 matches.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        std::uint32_t cp;
        if (decode_utf8(text, end - len, cp) == len) return is_white_space(cp) ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::uint32_t cp;
        const std::size_t len = decode_utf8(text, begin, cp);
        // Stops at an invalid byte as well, so invalid bytes are never trimmed.
        if (len == 0 || !is_white_space(cp)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t len = white_space_before(text, end);
        // Keeps the backward scan from reaching into what the front scan already trimmed.
        if (len == 0 || end - len < begin) break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Folds A-Z only, so non-ASCII letters must match byte for byte; texts of different byte length
// never match.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Long ASCII stretches make up most stored and imported texts: skip them
        // thirty-two bytes, then eight bytes at a time.
        while (i + 32 <= text.size()) {
            std::uint64_t words[4];
            std::memcpy(words, text.data() + i, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0) break;
            i += 32;
        }
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        // decode_utf8 then advances one character, ASCII or not, before the fast loops run again.
        if (i >= text.size()) break;
        std::uint32_t cp;
        const std::size_t len = decode_utf8(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

namespace {

// The length of the sequence a byte starts (1 for anything that is no lead
// byte of a longer sequence; the check then tells whether it is valid).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// How many bytes at the end of the piece start a character that is not
// finished within it.
std::size_t unfinished_tail(std::string_view piece) {
    // Scans back over at most three continuation bytes to the nearest lead byte. If that lead
    // starts a longer sequence than the bytes present, those bytes are held. Example: a piece
    // ending in E2 82 finds lead E2 (length 3) at k = 2, so 2 bytes are held. A complete or
    // invalid ending gives 0 and is checked now.
    for (std::size_t k = 1; k <= 3 && k <= piece.size(); ++k) {
        const auto b = static_cast<unsigned char>(piece[piece.size() - k]);
        if ((b & 0xC0) == 0x80) continue;
        return sequence_length(b) > k ? k : 0;
    }
    return 0;
}

}  // namespace

void Utf8PieceCheck::take(std::string_view piece) {
    // Once invalid, later pieces are ignored and finish stays false.
    if (!valid) return;
    // Continuation bytes from the front of this piece complete the held character; if the piece
    // runs out first, they stay held. A non-continuation byte arriving early leaves `held` short,
    // and is_valid_utf8 then fails it.
    if (!held.empty()) {
        const std::size_t length = sequence_length(static_cast<unsigned char>(held[0]));
        while (held.size() < length && !piece.empty() && (static_cast<unsigned char>(piece[0]) & 0xC0) == 0x80) {
            held += piece[0];
            piece.remove_prefix(1);
        }
        if (held.size() < length && piece.empty()) return;  // still waiting for the rest
        valid = is_valid_utf8(held);
        held.clear();
        if (!valid) return;
    }
    const std::size_t tail = unfinished_tail(piece);
    valid = is_valid_utf8(piece.substr(0, piece.size() - tail));
    // Only the unfinished tail is held, at most three bytes.
    if (valid) held.assign(piece.substr(piece.size() - tail));
}

namespace {

// Walks the text as sanitize_utf8 reads it: each run of valid sequences goes to
// `valid`, and each maximal subpart that is no valid sequence (the longest run
// that could begin one, at least one byte) to `invalid`.
template <class Valid, class Invalid>
void walk_utf8(std::string_view text, Valid valid, Invalid invalid) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t run_start = i;
        std::uint32_t cp;
        std::size_t len;
        while (i < text.size() && (len = decode_utf8(text, i, cp)) != 0) i += len;
        if (i > run_start) valid(text.substr(run_start, i - run_start));
        if (i >= text.size()) break;
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // Builds the maximal subpart: a lead byte plus the continuation bytes that could still
        // lead to a valid sequence, with the second byte narrowed after E0, ED, F0 and F4.
        // Example: E0 80 sets lo to A0, so 80 breaks at once and E0 and 80 each become one
        // replacement. E2 82 followed by 'A' becomes a single replacement.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        std::size_t skip = 1;
        for (std::size_t k = 0; k < need && i + skip < text.size(); ++k) {
            const auto b = static_cast<unsigned char>(text[i + skip]);
            if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
            ++skip;
        }
        invalid();
        i += skip;
    }
}

}  // namespace

std::string sanitize_utf8(std::string_view text) {
    // Valid text is copied whole and the walk is skipped.
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    walk_utf8(
        text, [&out](std::string_view run) { out.append(run); }, [&out] { out += "\xEF\xBF\xBD"; });
    return out;
}

std::size_t sanitized_utf8_size(std::string_view text) {
    if (is_valid_utf8(text)) return text.size();
    std::size_t size = 0;
    walk_utf8(
        text, [&size](std::string_view run) { size += run.size(); }, [&size] { size += 3; });
    return size;
}

}  // namespace tolvane
