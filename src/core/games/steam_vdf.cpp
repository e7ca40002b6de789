#include "core/games/steam_vdf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "core/base/winpath.h"

namespace vorlix::steam {

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_at(std::string_view text, size_t at, std::string_view word, bool ignore_case)
{
    if (at > text.size() || text.size() - at < word.size())
        return false;
    // Keys are nearly always written as they are asked for.
    if (text.substr(at, word.size()) == word)
        return true;
    if (!ignore_case)
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char a = text[at + i], b = word[i];
        if (ignore_case ? ascii_lower(a) != ascii_lower(b) : a != b)
            return false;
    }
    return true;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The quote that ends a quoted text starting at `from`: Steam writes a quote inside a text as
// \" and a backslash as \\.
size_t closing_quote(std::string_view text, size_t from)
{
    // Nearly every value has no backslash: then the next quote ends it.
    size_t quote = text.find('"', from);
    if (quote == std::string_view::npos || text.substr(from, quote - from).find('\\') == std::string_view::npos)
        return quote;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

// The quotes of a text in order, found eight bytes at a time: the runs between them are a
// few bytes long, shorter than a call of memchr per quote is worth.
class Quotes {
public:
    explicit Quotes(std::string_view text)
        : m_text(text)
    {
        load();
    }

    // The next quote's position, or npos at the end of the text.
    size_t next()
    {
        while (m_bits == 0) {
            m_base += 8;
            if (m_base >= m_text.size())
                return std::string_view::npos;
            load();
        }
        size_t at = m_base + static_cast<size_t>(std::countr_zero(m_bits)) / 8;
        m_bits &= m_bits - 1;
        return at;
    }

private:
    // The high bit of every byte of the word at m_base that is a quote; bytes past the end
    // are zero, which is no quote.
    void load()
    {
        std::uint64_t word = 0;
        if (m_text.size() - m_base >= 8)
            std::memcpy(&word, m_text.data() + m_base, 8);
        else
            std::memcpy(&word, m_text.data() + m_base, m_text.size() - m_base);
        if constexpr (std::endian::native == std::endian::big)
            word = std::byteswap(word);
        constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
        std::uint64_t x = word ^ 0x2222222222222222ull; // a quote's byte becomes zero
        m_bits = ~(((x & LOW7) + LOW7) | x) & ~LOW7;
    }

    std::string_view m_text;
    size_t m_base = 0;
    std::uint64_t m_bits = 0;
};

} // namespace

std::string _unescape(std::string_view raw)
{
    if (raw.find('\\') == std::string_view::npos)
        return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        char next = raw[++i];
        switch (next) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
        case '"':
            out += next;
            break;
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

namespace {

// Whether `"key"<whitespace>"` starts at the quote `q`: the position of the value's opening
// quote, or npos.
size_t value_quote(std::string_view text, size_t q, std::string_view key, bool ignore_case)
{
    size_t after = q + 1 + key.size();
    if (!equal_at(text, q + 1, key, ignore_case) || after >= text.size() || text[after] != '"')
        return std::string_view::npos;
    size_t j = after + 1;
    while (j < text.size() && is_space(text[j]))
        ++j;
    if (j == after + 1 || j >= text.size() || text[j] != '"')
        return std::string_view::npos;
    return j;
}

// The next `"key"<whitespace>"value"` at or after `from`: the value's begin and end.
std::optional<std::pair<size_t, size_t>> next_pair(std::string_view text, std::string_view key, bool ignore_case, size_t from)
{
    for (size_t q = text.find('"', from); q != std::string_view::npos; q = text.find('"', q + 1)) {
        size_t j = value_quote(text, q, key, ignore_case);
        if (j == std::string_view::npos)
            continue;
        size_t end = closing_quote(text, j + 1);
        // Without a closing quote here, no later pair can have one either.
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::pair { j + 1, end };
    }
    return std::nullopt;
}

// A whole number the way Steam's own tools accept one: blanks around, an optional sign, digits.
// A drive path ("E:\\SteamLibrary") or a network path ("\\\\nas\\steam").
bool path_like(std::string_view v)
{
    bool drive = v.size() >= 3 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':' && (v[2] == '\\' || v[2] == '/');
    return drive || v.starts_with("\\\\");
}

std::optional<long long> whole_number(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned long long n = 0;
    // Nineteen digits cannot overflow; longer numbers (leading zeros, or too large) are left
    // to from_chars.
    if (s.size() <= 19) {
        for (char c : s)
            n = n * 10 + static_cast<unsigned>(c - '0');
    } else if (auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
               err != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    constexpr unsigned long long MAX = 9223372036854775807ull;
    if (n > MAX + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? static_cast<long long>(0 - n) : static_cast<long long>(n);
}

} // namespace

std::string _root_candidate(std::string_view value)
{
    // The search for an optional quote, the shortest run of other characters and
    // "\steam.exe" (ignoring case), with the first start that matches.
    constexpr std::string_view TAIL = "\\steam.exe";
    auto find_tail = [&](size_t from) -> size_t {
        for (size_t p = from; p + TAIL.size() <= value.size(); ++p)
            if (equal_at(value, p, TAIL, true))
                return p;
        return std::string_view::npos;
    };
    size_t i = 0;
    while (i < value.size()) {
        size_t start = value[i] == '"' ? i + 1 : i;
        size_t tail = find_tail(start + 1);
        if (tail == std::string_view::npos)
            break;
        size_t quote = value.find('"', start);
        if (quote == std::string_view::npos || tail <= quote)
            return std::string(value.substr(start, tail - start));
        // Every start before that quote runs into it before reaching a steam.exe.
        i = quote;
    }
    return std::string(value);
}

std::optional<std::string> _kv(std::string_view text, std::string_view key)
{
    auto m = next_pair(text, key, true, 0);
    if (!m)
        return std::nullopt;
    return _unescape(text.substr(m->first, m->second - m->first));
}

std::vector<std::string> _library_paths(std::string_view vdf)
{
    // The file read as a token list: quoted texts and the braces of blocks. Two texts in a row
    // are a key and its value; a text before a brace names a block.
    struct Token {
        bool text;
        std::string value;
    };
    std::vector<Token> tokens;
    for (size_t i = 0; i < vdf.size(); ++i) {
        if (vdf[i] == '{' || vdf[i] == '}') {
            tokens.push_back({ false, {} });
        } else if (vdf[i] == '"') {
            size_t end = closing_quote(vdf, i + 1);
            if (end == std::string_view::npos)
                break;
            tokens.push_back({ true, _unescape(vdf.substr(i + 1, end - i - 1)) });
            i = end;
        }
    }
    std::vector<std::string> out;
    for (size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!tokens[k].text || !tokens[k + 1].text)
            continue;
        const std::string& key = tokens[k].value;
        const std::string& value = tokens[k + 1].value;
        // Older Steam versions list a library as "1" "E:\\SteamLibrary" instead of a block.
        bool numbered = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (key == "path" || (numbered && path_like(value)))
            out.push_back(winpath::norm(value));
        ++k;
    }
    return out;
}

void _kv_spans(std::string_view text, std::span<const std::string_view> keys, std::span<std::optional<std::string_view>> raw)
{
    // Each key is looked for at every quote, as _kv does, but all of them in the same pass; a
    // key is done at its first pair, or at a pair whose value has no closing quote. Up to 64
    // keys a pass.
    constexpr std::size_t PASS = 64;
    std::size_t count = std::min(keys.size(), raw.size());
    for (std::size_t base = 0; base < count; base += PASS) {
        std::size_t n = std::min(PASS, count - base);
        std::uint64_t open = n == PASS ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << n) - 1;
        // A key without quotes of its own can only match the text up to the next quote, so
        // only the keys of that length (and any with a quote) are tried there, and of those
        // only the ones whose first letter is the run's.
        std::uint64_t quoted = 0;
        // The lengths of the other keys as bits (one of 64 or more as bit 63, tried at every
        // run that long or longer), so that most runs are passed over at one test.
        std::uint64_t lengths = 0;
        std::array<char, PASS> first {};
        for (std::size_t k = 0; k < n; ++k) {
            raw[base + k].reset();
            std::string_view key = keys[base + k];
            if (key.find('"') != std::string_view::npos)
                quoted |= std::uint64_t { 1 } << k;
            else
                lengths |= std::uint64_t { 1 } << std::min<std::size_t>(key.size(), 63);
            first[k] = key.empty() ? '"' : ascii_lower(key.front());
        }
        Quotes quotes(text);
        for (size_t q = quotes.next(); open && q != std::string_view::npos;) {
            size_t next = quotes.next();
            size_t run = (next == std::string_view::npos ? text.size() : next) - q - 1;
            if (!(open & quoted) && !(lengths >> std::min<std::size_t>(run, 63) & 1)) {
                q = next;
                continue;
            }
            char lead = q + 1 < text.size() ? ascii_lower(text[q + 1]) : '\0';
            for (std::uint64_t todo = open; todo; todo &= todo - 1) {
                std::size_t k = static_cast<std::size_t>(std::countr_zero(todo));
                std::string_view key = keys[base + k];
                if (!(quoted >> k & 1) && (key.size() != run || first[k] != lead))
                    continue;
                size_t j = value_quote(text, q, key, true);
                if (j == std::string_view::npos)
                    continue;
                size_t end = closing_quote(text, j + 1);
                if (end != std::string_view::npos)
                    raw[base + k] = text.substr(j + 1, end - j - 1);
                open &= ~(std::uint64_t { 1 } << k);
            }
            q = next;
        }
    }
}

void _kvs(std::string_view text, std::span<const std::string_view> keys, std::span<std::optional<std::string>> values)
{
    constexpr std::size_t PASS = 64;
    std::array<std::optional<std::string_view>, PASS> raw;
    std::size_t count = std::min(keys.size(), values.size());
    for (std::size_t base = 0; base < count; base += PASS) {
        std::size_t n = std::min(PASS, count - base);
        _kv_spans(text, keys.subspan(base, n), std::span(raw).first(n));
        for (std::size_t k = 0; k < n; ++k) {
            if (raw[k])
                values[base + k] = _unescape(*raw[k]);
            else
                values[base + k].reset();
        }
    }
}

std::optional<long long> _manifest_number(std::optional<std::string_view> value)
{
    if (!value || value->empty())
        return 0;
    return whole_number(*value);
}

std::optional<long long> _manifest_number(const std::optional<std::string>& value)
{
    return _manifest_number(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::optional<long long> _manifest_number(std::string_view text, std::string_view key)
{
    return _manifest_number(_kv(text, key));
}

} // namespace vorlix::steam
