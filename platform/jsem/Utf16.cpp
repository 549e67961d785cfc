/*
 * Converts between UTF-8 bytes, code points and UTF-16 units, with decodeCodePoint as the one
 * decoder that the measuring, comparing and converting functions all step through. The caller's
 * index travels by reference, and each call moves it forward by at least one byte, so the loops
 * end even on malformed input. A malformed sequence comes back as U+FFFD and counts as one unit
 * everywhere, which keeps lengths, offsets and comparisons in step with what toUtf16 produces. No
 * state is kept between calls.
 */
#include "jsem/Utf16.hpp"

#include <cstring>

#include "jsem/Failure.hpp"

namespace jsem {

// Needs i < s.size(), since the first byte is read unchecked. *malformed is only ever set to true,
// so the caller must clear it before the call.
char32_t decodeCodePoint(std::string_view s, size_t& i, bool* malformed) {
    auto bad = [&]() -> char32_t {
        if (malformed) *malformed = true;
        return 0xFFFD;
    };
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only start overlong forms, and bytes above F4 would pass U+10FFFF, so
    // neither range is accepted as a lead byte. E2 82 AC starts with cp = 2, then becomes 0x82 and
    // finally 0x20AC.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return bad();
    }
    size_t j = i + 1;
    for (int k = 1; k < len; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            return bad();
        }
        unsigned char d = static_cast<unsigned char>(s[j]);
        if ((d & 0xC0) != 0x80) {
            // The offending byte is left unread, as it may start a character of its own: C3 41
            // gives U+FFFD and then 'A'.
            i = j;
            return bad();
        }
        cp = (cp << 6) | (d & 0x3F);
        // Reject overlong forms and surrogates as soon as the second byte shows them.
        if (k == 1) {
            if ((len == 3 && c == 0xE0 && d < 0xA0) || (len == 3 && c == 0xED && d >= 0xA0) ||
                (len == 4 && c == 0xF0 && d < 0x90) || (len == 4 && c == 0xF4 && d >= 0x90)) {
                // i stops at the second byte, so the surrogate form ED A0 80 yields three U+FFFD,
                // one for each byte.
                i = j;
                return bad();
            }
        }
    }
    i = j;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad();
    return cp;
}

// Does no checking of its own: cp must be no surrogate and at most 0x10FFFF. fromUtf16 replaces
// lone surrogates before it calls this.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Code points from U+10000 up take two units: 'a', U+20AC and U+1F600 are 8 bytes but 4 units.
size_t utf16Length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i, ++n;
            continue;
        }
        char32_t cp = decodeCodePoint(s, i);
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n;
}

size_t byteOffsetOfUnit(std::string_view s, size_t unit) {
    size_t n = 0, i = 0;
    while (i < s.size() && n < unit) {
        size_t start = i;
        char32_t cp = decodeCodePoint(s, i);
        size_t w = cp >= 0x10000 ? 2 : 1;
        // The wanted unit is the second half of a pair. With 'a' followed by U+1F600, unit 2 gives
        // byte 1, while unit 3 gives byte 5.
        if (n + w > unit) return start;
        n += w;
    }
    return i;
}

// An offset inside a code point counts that whole code point, because the loop only tests where
// each one starts.
size_t unitIndexOfByte(std::string_view s, size_t byte) {
    size_t n = 0;
    for (size_t i = 0; i < s.size() && i < byte;) {
        char32_t cp = decodeCodePoint(s, i);
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n;
}

// Plain byte order would differ: U+FF5E sorts before U+1F600 in UTF-8, but after it here, since
// the pair starts with D83D. A text that is a prefix of the other sorts first.
int compareUtf16(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    char16_t pendA = 0, pendB = 0;
    for (;;) {
        char16_t ua, ub;
        // Zero can mean "nothing pending" because a low surrogate is at least DC00. A text has not
        // ended while its second half still waits.
        bool endA = pendA == 0 && i >= a.size();
        bool endB = pendB == 0 && j >= b.size();
        if (endA || endB) return endA && endB ? 0 : (endA ? -1 : 1);
        auto next = [](std::string_view s, size_t& k, char16_t& pend) -> char16_t {
            if (pend != 0) {
                char16_t u = pend;
                pend = 0;
                return u;
            }
            char32_t cp = decodeCodePoint(s, k);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                // U+1F600 less 0x10000 is 0xF600, which splits into D83D now and DE00 on the next
                // call.
                pend = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
                return static_cast<char16_t>(0xD800 + (cp >> 10));
            }
            return static_cast<char16_t>(cp);
        };
        ua = next(a, i, pendA);
        ub = next(b, j, pendB);
        if (ua != ub) return ua < ub ? -1 : 1;
    }
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input, since no sequence gives more units than it has bytes.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = decodeCodePoint(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i skips the
            // low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        appendUtf8(out, u);
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // ASCII 32 and then eight bytes at a time: every table line passes
        // through here.
        uint64_t w;
        while (i + 32 <= bytes.size()) {
            uint64_t v[4];
            // memcpy allows any alignment. The mask picks the top bit of every byte, which is
            // clear only in ASCII.
            std::memcpy(v, bytes.data() + i, 32);
            if (((v[0] | v[1] | v[2] | v[3]) & 0x8080808080808080ull) != 0) break;
            i += 32;
        }
        while (i + 8 <= bytes.size() &&
               (std::memcpy(&w, bytes.data() + i, 8), (w & 0x8080808080808080ull) == 0))
            i += 8;
        if (i >= bytes.size()) break;
        // Reached with under eight bytes left or a non-ASCII byte within the next eight, so ASCII
        // ahead of it is stepped over singly.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        bool bad = false;
        decodeCodePoint(bytes, i, &bad);
        if (bad) return false;
    }
    return true;
}

std::string decodeUtf8(std::string_view bytes, bool strict) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        // Copy ASCII runs without decoding.
        size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80)
            ++run;
        out.append(bytes.data() + i, run - i);
        i = run;
        if (i >= bytes.size()) break;
        // Kept because decoding moves i: the error names the first byte of the bad sequence, and a
        // good sequence is copied from here unchanged.
        size_t start = i;
        bool bad = false;
        char32_t cp = decodeCodePoint(bytes, i, &bad);
        if (bad && strict) throw IOError("Input is not valid UTF-8 at byte " + std::to_string(start));
        if (bad)
            appendUtf8(out, 0xFFFD);
        else
            out.append(bytes.data() + start, i - start);
        (void)cp;
    }
    return out;
}

} // namespace jsem
