// The one result type for expected failures of the platform and the units above it.
// An Error carries the text shown to the user (Russian where it reaches the user) and,
// for diagnostics, the system's own code (GetLastError, errno, ...).
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vorlix {

struct Error {
    std::string message;
    long code = 0;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, long code = 0)
{
    return std::unexpected<Error>(Error { std::move(message), code });
}

} // namespace vorlix
