// Reading fields of JSON that comes from outside (the backend's sign-in replies, the
// assistant function's reply) without trusting its shape: a body that is no object reads as
// {}, a member that is absent or of another kind reads as null or "". Header-only, so the
// fuzz targets of those parsers build it with them.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/json_text.h"

namespace vorlix::json_fields {

// The body parsed; {} when it is no JSON object.
inline nlohmann::ordered_json object_of(std::string_view text)
{
    auto j = json_text::parse(text);
    return j.is_object() ? j : nlohmann::ordered_json::object();
}

// The member at `key` of an object; null when `j` is no object or has none.
inline const nlohmann::ordered_json& member(const nlohmann::ordered_json& j, const char* key)
{
    static const nlohmann::ordered_json none;
    if (!j.is_object())
        return none;
    auto it = j.find(key);
    return it != j.end() ? *it : none;
}

// The text at `key` of an object; "" when absent or no text.
inline std::string text_at(const nlohmann::ordered_json& j, const char* key)
{
    const auto& v = member(j, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// The first of `keys` whose member is non-empty as text: texts as they are, null as "",
// anything else as its JSON; "" when none is.
inline std::string first_text(const nlohmann::ordered_json& j, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const auto& v = member(j, k);
        std::string t = v.is_null() ? std::string() : v.is_string() ? v.get<std::string>() : json_text::dump(v);
        if (!t.empty())
            return t;
    }
    return {};
}

} // namespace vorlix::json_fields
