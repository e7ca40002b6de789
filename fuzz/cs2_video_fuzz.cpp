// libFuzzer target for the CS2 video config rewriter: for any text it either refuses (no
// closing brace) or gives the text back with only the managed values changed and the
// missing keys added before the last brace.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/games/cs2_video_text.h"

using namespace vorlix::game_configs;

namespace {

const VideoValue TARGET[]
    = { { "videocfg_shadow_quality", 2 }, { "msaa_samples", 8 }, { "mat_vsync", 0 }, { "r_low_latency", 1 } };

const VideoValue* managed(std::string_view key)
{
    for (const auto& t : TARGET)
        if (t.key == key)
            return &t;
    return nullptr;
}

// The text with every managed value emptied; `check_values` also demands the target values.
std::string stripped(std::string_view text, bool check_values)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        auto kv = _video_line(line);
        if (kv && managed(kv->key)) {
            std::string_view value = line.substr(kv->value_begin, kv->value_end - kv->value_begin);
            if (check_values)
                CHECK(value == std::to_string(managed(kv->key)->value));
            out.append(line.substr(0, kv->value_begin));
            out.append(line.substr(kv->value_end));
        } else {
            out.append(line);
        }
        if (nl == std::string_view::npos)
            break;
        out += '\n';
        start = nl + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto out = rewrite_video(text, TARGET);
    std::string before = stripped(text, false);
    auto trimmed = before.find_last_not_of(" \t\r\n\f\v");
    auto brace = trimmed == std::string::npos ? std::string::npos : before.rfind('}', trimmed);
    if (!out) {
        CHECK(brace == std::string::npos);
        return 0;
    }
    CHECK(brace != std::string::npos);

    auto found = _parse(text);
    bool crlf = text.find("\r\n") != std::string_view::npos;
    bool prefix = text.find("\"setting.") != std::string_view::npos;
    std::string added;
    auto line_start = before.rfind('\n', brace);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    std::size_t missing = 0;
    for (const auto& t : TARGET)
        missing += found.contains(std::string(t.key)) ? 0 : 1;
    if (missing > 0 && before.find_first_not_of(" \t", line_start) < brace)
        added += crlf ? "\r\n" : "\n";
    for (const auto& t : TARGET)
        if (!found.contains(std::string(t.key)))
            added
                += std::string("\t\"") + (prefix ? "setting." : "") + std::string(t.key) + "\"\t\t\"\"" + (crlf ? "\r\n" : "\n");
    std::string after = stripped(*out, true);
    CHECK(after == before.substr(0, brace) + added + before.substr(brace));
    // Every target key is now present with its value.
    auto now = _parse(*out);
    for (const auto& t : TARGET)
        CHECK(now[std::string(t.key)] == std::to_string(t.value));
    return 0;
}
