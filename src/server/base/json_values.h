// Small value helpers shared by the serialisers.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorlix::server {

// An optional field travels as its value or as null.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& v)
{
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// The reply of a call that failed: {"ok": false, "error": error}, where `error` is an Error's
// message or a keyword the front-end knows.
inline nlohmann::ordered_json failed_json(const std::string& error)
{
    return { { "ok", false }, { "error", error } };
}

} // namespace vorlix::server
