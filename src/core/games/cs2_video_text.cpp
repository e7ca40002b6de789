#include "core/games/cs2_video_text.h"

#include <algorithm>

namespace vorlix::game_configs {

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// The quoted text at `pos` (which must be a quote): [begin, end) between the quotes, and the
// position after the closing quote.
bool quoted(std::string_view line, std::size_t pos, std::size_t& begin, std::size_t& end)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    auto close = line.find('"', pos + 1);
    if (close == std::string_view::npos)
        return false;
    begin = pos + 1;
    end = close;
    return true;
}

} // namespace

std::optional<VideoLine> _video_line(std::string_view line)
{
    std::size_t pos = 0;
    while (pos < line.size() && blank(line[pos]))
        ++pos;
    std::size_t key_begin = 0, key_end = 0;
    if (!quoted(line, pos, key_begin, key_end))
        return std::nullopt;
    pos = key_end + 1;
    std::size_t gap = pos;
    while (pos < line.size() && blank(line[pos]))
        ++pos;
    if (pos == gap)
        return std::nullopt;
    VideoLine out;
    if (!quoted(line, pos, out.value_begin, out.value_end))
        return std::nullopt;
    out.key = line.substr(key_begin, key_end - key_begin);
    if (out.key.starts_with(SETTING_PREFIX)) {
        out.key.remove_prefix(SETTING_PREFIX.size());
        out.prefixed = true;
    }
    return out;
}

namespace {

// Calls visit(line_start, line) for every line, the line without its '\n'.
template <typename Visit> void each_line(std::string_view text, Visit visit)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        visit(start, text.substr(start, end - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
}

} // namespace

std::map<std::string, std::string> _parse(std::string_view text)
{
    std::map<std::string, std::string> out;
    each_line(text, [&](std::size_t, std::string_view line) {
        if (auto kv = _video_line(line))
            out[std::string(kv->key)] = std::string(line.substr(kv->value_begin, kv->value_end - kv->value_begin));
    });
    return out;
}

std::optional<std::string> rewrite_video(std::string_view text, std::span<const VideoValue> target)
{
    auto target_value = [&](std::string_view key) -> const VideoValue* {
        for (const auto& t : target)
            if (t.key == key)
                return &t;
        return nullptr;
    };
    std::string out;
    out.reserve(text.size() + 64 * target.size());
    std::vector<bool> seen(target.size(), false);
    std::size_t copied = 0;
    each_line(text, [&](std::size_t start, std::string_view line) {
        auto kv = _video_line(line);
        if (!kv)
            return;
        const VideoValue* t = target_value(kv->key);
        if (!t)
            return;
        seen[static_cast<std::size_t>(t - target.data())] = true;
        out.append(text.substr(copied, start + kv->value_begin - copied));
        out += std::to_string(t->value);
        copied = start + kv->value_end;
    });
    out.append(text.substr(copied));

    // Whitespace after the last brace does not count, so a trailing line break or a stray
    // blank line cannot hide it.
    auto trimmed = out.find_last_not_of(" \t\r\n\f\v");
    auto brace = trimmed == std::string::npos ? std::string::npos : out.rfind('}', trimmed);
    if (brace == std::string::npos)
        return std::nullopt;

    bool crlf = text.find("\r\n") != std::string_view::npos;
    bool prefix = text.find("\"setting.") != std::string_view::npos;
    std::string added;
    // A brace that shares its line with other text would glue the first added pair to that
    // text, where no reader finds it: the pairs then start on a line of their own.
    auto line_start = out.rfind('\n', brace);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    bool alone = out.find_first_not_of(" \t", line_start) >= brace;
    if (!alone && std::find(seen.begin(), seen.end(), false) != seen.end())
        added += crlf ? "\r\n" : "\n";
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (seen[i])
            continue;
        added += "\t\"";
        if (prefix)
            added += SETTING_PREFIX;
        added += target[i].key;
        added += "\"\t\t\"" + std::to_string(target[i].value) + "\"";
        added += crlf ? "\r\n" : "\n";
    }
    out.insert(brace, added);
    return out;
}

} // namespace vorlix::game_configs
