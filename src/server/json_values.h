// Small value helpers shared by the serialisers.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace vorlix::server {

// An optional field travels as its value or as null.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& v)
{
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

} // namespace vorlix::server
