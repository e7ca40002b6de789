#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace vorlix::utf8 {

std::filesystem::path to_path(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}



namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is ill-formed (RFC 3629).
size_t sequence_length(std::string_view s, size_t i)
{
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    size_t n = s.size() - i;
    auto cont = [&](size_t k) { return (b(i + k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return n >= 2 && cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !cont(1) || !cont(2))
            return 0;
        unsigned char c1 = b(i + 1);
        if (c == 0xE0 && c1 < 0xA0)
            return 0; // overlong
        if (c == 0xED && c1 > 0x9F)
            return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !cont(1) || !cont(2) || !cont(3))
            return 0;
        unsigned char c1 = b(i + 1);
        if (c == 0xF0 && c1 < 0x90)
            return 0;
        if (c == 0xF4 && c1 > 0x8F)
            return 0;
        return 4;
    }
    return 0;
}

template <typename OnBad>
std::string filter(std::string_view bytes, OnBad on_bad)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t len = sequence_length(bytes, i);
        if (len == 0) {
            on_bad(out);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, len));
        i += len;
    }
    return out;
}

void append_code_point(std::string& out, char32_t cp)
{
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

// Code page 866, bytes 0x80..0xFF, as Unicode code points.
constexpr std::array<char16_t, 128> CP866_HIGH = {
    // 0x80..0x9F: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0..0xAF: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Code page 1251, bytes 0x80..0xFF, as Unicode code points. 0x98 is unassigned; Windows
// decodes it as U+0098, and so does this table, so that every byte still gives a character.
constexpr std::array<char16_t, 128> CP1251_HIGH = {
    // 0x80..0xBF: letters of the other Cyrillic alphabets, punctuation and signs
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xDF: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xE0..0xFF: а..я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// A single-byte code page: ASCII as itself, the upper half through `high`.
std::string from_single_byte(std::string_view bytes, const std::array<char16_t, 128>& high)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            append_code_point(out, high[c - 0x80]);
    }
    return out;
}

} // namespace

namespace {

// UTF-16 to UTF-8, an unpaired surrogate becoming U+FFFD. A template only so that the
// build whose paths are not UTF-16 still compiles the call it never makes.
template <typename String>
std::string from_utf16(const String& w)
{
    std::string out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t c = static_cast<char32_t>(w[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && static_cast<char32_t>(w[i + 1]) >= 0xDC00
            && static_cast<char32_t>(w[i + 1]) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(w[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_code_point(out, c);
    }
    return out;
}

} // namespace

std::string from_path(const std::filesystem::path& path)
{
    // Windows file names are UTF-16 that may hold an unpaired surrogate, which
    // path::u8string() refuses with an exception.
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        return from_utf16(path.native());
    } else {
        auto u8 = path.u8string();
        return std::string(u8.begin(), u8.end());
    }
}

void append(std::string& out, char32_t code_point)
{
    append_code_point(out, code_point);
}

std::string drop_invalid(std::string_view bytes)
{
    return filter(bytes, [](std::string&) {});
}

std::string replace_invalid(std::string_view bytes)
{
    return filter(bytes, [](std::string& out) { out += "\xEF\xBF\xBD"; });
}

bool valid(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        size_t len = sequence_length(bytes, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string from_cp866(std::string_view bytes)
{
    return from_single_byte(bytes, CP866_HIGH);
}

std::string from_cp1251(std::string_view bytes)
{
    return from_single_byte(bytes, CP1251_HIGH);
}

std::string from_console(std::string_view bytes, unsigned code_page)
{
    switch (code_page) {
    case 1251:
        return from_cp1251(bytes);
    case 65001:
        return replace_invalid(bytes);
    default:
        return from_cp866(bytes);
    }
}

std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        i += std::max<std::size_t>(sequence_length(text, i), 1);
    return n;
}

std::string first_characters(std::string_view text, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < n; ++seen)
        i += std::max<std::size_t>(sequence_length(text, i), 1);
    return std::string(text.substr(0, i));
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = sequence_length(text, i);
        if (len == 0) {
            out += text[i++];
            continue;
        }
        auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
        char32_t cp;
        if (len == 1)
            cp = b(0);
        else if (len == 2)
            cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        else {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        if (cp >= 'A' && cp <= 'Z')
            cp += 0x20;
        else if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x0410 && cp <= 0x042F))
            cp += 0x20;
        else if (cp >= 0x0400 && cp <= 0x040F)
            cp += 0x50;
        append_code_point(out, cp);
        i += len;
    }
    return out;
}

} // namespace vorlix::utf8
