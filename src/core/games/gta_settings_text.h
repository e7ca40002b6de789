// GTA V's settings.xml as text: the graphics section, its setting elements
// (<Name value="..." />) and rewriting their values while every other byte stays, so that
// files that are not valid UTF-8 or not well-formed XML survive unchanged. Pure text work
// on outside input, fuzzed (fuzz/gta_settings_fuzz.cpp).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorlix::gta_config {

// A value to write: booleans, whole numbers and fractions are written differently.
using Value = std::variant<bool, long long, double>;
struct Setting {
    std::string_view element;
    Value value;
};
using ValueSet = std::vector<Setting>;

// The value as file text: "true"/"false"; six decimals for a fraction or when the old text
// has a full stop; else the whole number.
std::string _fmt(std::string_view old_text, const Value& value);

// [start, end) of the graphics section: from the first "<graphics>" to the first
// "</graphics>"; nullopt when either is missing or the end comes first.
std::optional<std::pair<std::size_t, std::size_t>> _graphics_span(std::string_view text);

// One setting element; offsets into the whole text, the value between its quotes.
struct Element {
    std::string_view name;
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
};
// The setting elements of the graphics section in text order; none without a section.
std::vector<Element> _elements(std::string_view text);
// Element name to value text in the graphics section (a later element wins).
std::map<std::string, std::string> _graphics_values(std::string_view text);

// How many elements of `set` in the section would get another value text (ignoring case).
int _diff(std::string_view text, const ValueSet& set);

struct Rewritten {
    std::string text;
    int changed = 0; // elements whose value text changed, ignoring case
};
// Elements of `set` present in the graphics section get their new value text; nothing is
// added. nullopt when there is no graphics section.
std::optional<Rewritten> rewrite_graphics(std::string_view text, const ValueSet& set);

} // namespace vorlix::gta_config
