#include "core/games/gta_settings_text.h"

#include <cstdio>

namespace vorlix::gta_config {

namespace {

bool word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The element <name value="..." /> starting at `pos` (a '<') and ending before `limit`.
std::optional<Element> element_at(std::string_view text, std::size_t pos, std::size_t limit, std::size_t& after)
{
    std::size_t i = pos + 1;
    while (i < limit && word_char(text[i]))
        ++i;
    if (i == pos + 1)
        return std::nullopt;
    std::string_view name = text.substr(pos + 1, i - pos - 1);
    std::size_t gap = i;
    while (i < limit && space(text[i]))
        ++i;
    if (i == gap)
        return std::nullopt;
    constexpr std::string_view ATTR = "value=\"";
    if (limit - i < ATTR.size() || text.substr(i, ATTR.size()) != ATTR)
        return std::nullopt;
    i += ATTR.size();
    std::size_t value_begin = i;
    while (i < limit && text[i] != '"')
        ++i;
    if (i >= limit)
        return std::nullopt;
    std::size_t value_end = i++;
    while (i < limit && space(text[i]))
        ++i;
    if (limit - i < 2 || text[i] != '/' || text[i + 1] != '>')
        return std::nullopt;
    after = i + 2;
    return Element { name, value_begin, value_end };
}

const Value* value_of(const ValueSet& set, std::string_view element)
{
    for (const auto& s : set)
        if (s.element == element)
            return &s.value;
    return nullptr;
}

} // namespace

std::string _fmt(std::string_view old_text, const Value& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    bool fraction = std::holds_alternative<double>(value) || old_text.find('.') != std::string_view::npos;
    double number
        = std::holds_alternative<double>(value) ? std::get<double>(value) : static_cast<double>(std::get<long long>(value));
    if (fraction) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", number);
        return buf;
    }
    return std::to_string(std::get<long long>(value));
}

std::optional<std::pair<std::size_t, std::size_t>> _graphics_span(std::string_view text)
{
    auto start = text.find("<graphics>");
    auto end = text.find("</graphics>");
    if (start == std::string_view::npos || end == std::string_view::npos || end <= start)
        return std::nullopt;
    return std::pair { start, end };
}

std::vector<Element> _elements(std::string_view text)
{
    std::vector<Element> out;
    auto span = _graphics_span(text);
    if (!span)
        return out;
    std::size_t pos = span->first;
    while ((pos = text.find('<', pos)) != std::string_view::npos && pos < span->second) {
        std::size_t after = 0;
        if (auto e = element_at(text, pos, span->second, after)) {
            out.push_back(*e);
            pos = after;
        } else {
            ++pos;
        }
    }
    return out;
}

std::map<std::string, std::string> _graphics_values(std::string_view text)
{
    std::map<std::string, std::string> out;
    for (const auto& e : _elements(text))
        out[std::string(e.name)] = std::string(text.substr(e.value_begin, e.value_end - e.value_begin));
    return out;
}

int _diff(std::string_view text, const ValueSet& set)
{
    int diff = 0;
    for (const auto& [name, old] : _graphics_values(text))
        if (const Value* v = value_of(set, name); v && !same_ignoring_case(old, _fmt(old, *v)))
            ++diff;
    return diff;
}

std::optional<Rewritten> rewrite_graphics(std::string_view text, const ValueSet& set)
{
    if (!_graphics_span(text))
        return std::nullopt;
    Rewritten out;
    out.text.reserve(text.size() + 64);
    std::size_t copied = 0;
    for (const auto& e : _elements(text)) {
        const Value* v = value_of(set, e.name);
        if (!v)
            continue;
        std::string_view old = text.substr(e.value_begin, e.value_end - e.value_begin);
        std::string now = _fmt(old, *v);
        if (!same_ignoring_case(old, now))
            ++out.changed;
        out.text.append(text.substr(copied, e.value_begin - copied));
        out.text += now;
        copied = e.value_end;
    }
    out.text.append(text.substr(copied));
    return out;
}

} // namespace vorlix::gta_config
