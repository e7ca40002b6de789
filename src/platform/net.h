// Outbound HTTP(S) requests (WinHTTP on Windows, libcurl elsewhere). The transport only:
// which hosts may be reached is decided above it (core/base/web.h), and every request made here
// checks the server's TLS certificate and host name; redirects are never followed here, so
// the caller sees each hop and can check its host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vorlix::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;        // http:// or https://
    HttpHeaders headers;
    std::string body;       // sent when not empty (POST)
    int timeout_ms = 10'000; // for the whole exchange
};

struct HttpReply {
    int status = 0;
    HttpHeaders headers;                     // as received, in order
    std::string body;                        // empty when a sink took the body
    std::optional<long long> content_length; // from the reply head, when given

    // The first header of that name (any case); "" when absent.
    std::string header(std::string_view name) const
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        for (const auto& [k, v] : headers) {
            bool same = k.size() == name.size();
            for (std::size_t i = 0; same && i < k.size(); ++i)
                same = lower(k[i]) == lower(name[i]);
            if (same)
                return v;
        }
        return {};
    }
};

// Takes the reply body piece by piece (after the head, which it may read); false stops the
// transfer, which then fails.
using BodySink = std::function<bool(std::string_view piece, const HttpReply& head)>;

// One request. A network failure, a refused certificate, a time-out or a sink that stopped
// is an Error (Russian text, the transport's code); any HTTP status is a reply.
// Off Windows: libcurl, the same rules.
Result<HttpReply> http_fetch(const HttpRequest& request, const BodySink& sink = {});

} // namespace vorlix::platform
