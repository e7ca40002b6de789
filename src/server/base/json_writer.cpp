#include "server/base/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"

namespace vorlix::server {

namespace {

// 0: the byte goes as it is; otherwise the letter after the backslash ('u': \u00XX).
constexpr std::array<char, 256> ESCAPES = [] {
    std::array<char, 256> e {};
    for (int c = 0; c < 0x20; ++c)
        e[c] = 'u';
    e['"'] = '"';
    e['\\'] = '\\';
    e['\n'] = 'n';
    e['\r'] = 'r';
    e['\t'] = 't';
    e['\b'] = 'b';
    e['\f'] = 'f';
    return e;
}();

void append_escaped(std::string& out, std::string_view s)
{
    static constexpr char HEX[] = "0123456789abcdef";
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        char e = ESCAPES[c];
        if (!e)
            continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        if (e == 'u') {
            char u[6] = { '\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15] };
            out.append(u, 6);
        } else {
            char pair[2] = { '\\', e };
            out.append(pair, 2);
        }
    }
    out.append(s.data() + run, s.size() - run);
}

template <typename Int>
void append_int(std::string& out, Int n)
{
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

} // namespace

void JsonWriter::append_string(std::string& out, std::string_view text)
{
    out += '"';
    if (utf8::valid(text))
        append_escaped(out, text);
    else
        append_escaped(out, utf8::replace_invalid(text));
    out += '"';
}

void JsonWriter::append_double(std::string& out, double x)
{
    if (!std::isfinite(x)) {
        out.append("null", 4);
        return;
    }
    // The library's own shortest round-trip conversion, so the digits are the ones its dump
    // writes (it adds ".0" to whole numbers itself).
    char buf[64];
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, static_cast<size_t>(end - buf));
}

bool JsonWriter::has_items() const
{
    if (m_depth <= 0)
        return false;
    if (m_depth <= 64)
        return (m_has_items >> (m_depth - 1)) & 1;
    return m_deep[static_cast<size_t>(m_depth - 65)];
}

void JsonWriter::set_has_items(bool on)
{
    if (m_depth <= 0)
        return;
    if (m_depth <= 64) {
        std::uint64_t bit = std::uint64_t { 1 } << (m_depth - 1);
        m_has_items = on ? m_has_items | bit : m_has_items & ~bit;
        return;
    }
    auto i = static_cast<size_t>(m_depth - 65);
    if (m_deep.size() <= i)
        m_deep.resize(i + 1);
    m_deep[i] = on;
}

void JsonWriter::separate()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (has_items())
        m_out.append(", ", 2);
    else
        set_has_items(true);
}

void JsonWriter::begin_object()
{
    separate();
    m_out += '{';
    ++m_depth;
    set_has_items(false);
}

void JsonWriter::end_object()
{
    --m_depth;
    m_out += '}';
}

void JsonWriter::begin_array()
{
    separate();
    m_out += '[';
    ++m_depth;
    set_has_items(false);
}

void JsonWriter::end_array()
{
    --m_depth;
    m_out += ']';
}

void JsonWriter::key(std::string_view name)
{
    separate();
    append_string(m_out, name);
    m_out.append(": ", 2);
    m_after_key = true;
}

void JsonWriter::value(std::string_view text)
{
    separate();
    append_string(m_out, text);
}

void JsonWriter::value(bool b)
{
    separate();
    if (b)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
}

void JsonWriter::value(long long n)
{
    separate();
    append_int(m_out, n);
}

void JsonWriter::value(unsigned long long n)
{
    separate();
    append_int(m_out, n);
}

void JsonWriter::value(double x)
{
    separate();
    append_double(m_out, x);
}

void JsonWriter::null()
{
    separate();
    m_out.append("null", 4);
}

void JsonWriter::raw_value(std::string_view json)
{
    separate();
    m_out.append(json);
}

void JsonWriter::open_object_at_key(std::string_view head)
{
    separate();
    m_out.append(head);
    ++m_depth;
    set_has_items(true);
    m_after_key = true;
}

void JsonWriter::resume_object()
{
    ++m_depth;
    set_has_items(true);
}

void JsonWriter::value(const nlohmann::ordered_json& v)
{
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::object:
        begin_object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            key(it.key());
            value(it.value());
        }
        end_object();
        return;
    case T::array:
        begin_array();
        for (const auto& e : v)
            value(e);
        end_array();
        return;
    case T::string: value(std::string_view(v.get_ref<const std::string&>())); return;
    case T::boolean: value(v.get<bool>()); return;
    case T::number_integer: value(static_cast<long long>(v.get<std::int64_t>())); return;
    case T::number_unsigned: value(static_cast<unsigned long long>(v.get<std::uint64_t>())); return;
    case T::number_float: value(v.get<double>()); return;
    case T::null:
    case T::binary: null(); return;
    case T::discarded:
        separate();
        m_out.append("<discarded>");
        return;
    }
}

} // namespace vorlix::server
