// The text of a failed result and "" for a success, so that a check can compare a refusal's
// text directly, or show it beside a check that expected success.
#pragma once

#include <string>

#include "platform/error.h"

namespace vorlix::test {

template <typename T> std::string refusal(const std::expected<T, Error>& result)
{
    return result ? std::string() : result.error().message;
}

} // namespace vorlix::test
