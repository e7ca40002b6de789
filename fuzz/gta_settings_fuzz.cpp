// libFuzzer target for the GTA V settings rewriter: for any text it either refuses (no
// graphics section) or changes only the values of existing elements of the graphics
// section, and a second rewrite changes nothing more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/games/gta_settings_text.h"

using namespace vorlix::gta_config;

namespace {

const ValueSet SET = { { "ShadowQuality", 1LL }, { "LodScale", 0.85 }, { "FXAA_Enabled", true }, { "a", 0LL } };

bool managed(std::string_view name)
{
    for (const auto& s : SET)
        if (s.element == name)
            return true;
    return false;
}

// The graphics section with every managed value emptied.
std::string stripped(std::string_view text)
{
    auto span = _graphics_span(text);
    std::string out;
    std::size_t copied = span->first;
    for (const auto& e : _elements(text)) {
        if (!managed(e.name))
            continue;
        out.append(text.substr(copied, e.value_begin - copied));
        copied = e.value_end;
    }
    out.append(text.substr(copied, span->second - copied));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto span = _graphics_span(text);
    auto out = rewrite_graphics(text, SET);
    CHECK(out.has_value() == span.has_value());
    if (!out)
        return 0;
    auto new_span = _graphics_span(out->text);
    CHECK(new_span && new_span->first == span->first);
    // Outside the section every byte stays; inside only managed values differ.
    CHECK(out->text.substr(0, span->first) == text.substr(0, span->first));
    CHECK(out->text.substr(new_span->second) == text.substr(span->second));
    CHECK(stripped(out->text) == stripped(text));
    CHECK(_elements(out->text).size() == _elements(text).size());
    int managed_elements = 0;
    for (const auto& e : _elements(text))
        managed_elements += managed(e.name) ? 1 : 0;
    CHECK(out->changed >= 0 && out->changed <= managed_elements);
    CHECK(_diff(out->text, SET) == 0);
    auto again = rewrite_graphics(out->text, SET);
    CHECK(again && again->text == out->text && again->changed == 0);
    return 0;
}
