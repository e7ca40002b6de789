// Requests and replies of the local HTTP/1.0 server and the pure half of its wire format:
// finding and parsing a request head, the body length rules, and writing a reply. Nothing
// here touches a socket, so the tests and the fuzz target call it directly; server.h does I/O.
//
// The parser is deliberately strict (RFC 9112 grammar, nothing lenient): a request it accepts
// means the same thing to every HTTP implementation that could stand in front of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::http {

struct Header {
    std::string name, value;
};

struct Request {
    std::string method;          // "GET" or "POST" (no other method reaches a handler)
    std::string target;          // as sent, not decoded
    std::string version;         // "HTTP/1.0" or "HTTP/1.1"
    std::vector<Header> headers; // in order; names as sent, values without surrounding spaces/tabs
    // The value of the first header named `name`, compared case-insensitively; nullptr when absent.
    const std::string* header(std::string_view name) const;
    std::string body;
    // A single Content-Length whose value is not an integer. The body is then empty and the
    // handler is expected to answer 500.
    bool bad_content_length = false;
};

struct Response {
    int status = 200;
    std::vector<Header> headers; // written exactly in this order; nothing is added
    std::string body;
};

// Limits on a request head. A head over either limit is answered 431 (RFC 6585).
struct HeadLimits {
    // Bytes of the head: the request line, the header lines and the empty line that ends it.
    std::size_t max_head_length = 16 * 1024;
    std::size_t max_header_count = 100;
};

struct ParseResult {
    // 0 when `request` holds a well-formed GET or POST head; else the status of the reply:
    // 400 (malformed), 431 (over a limit) or 501 (a well-formed method other than GET/POST).
    int status = 0;
    Request request;         // method, target, version, headers, bad_content_length; no body
    std::size_t head_length = 0; // bytes up to and including the empty line, when it was found
};

// Parses the head at the start of `bytes`. Bytes after its empty line (the start of the body)
// are not looked at. Without an empty line, the head is incomplete: 400 (or 431 when already
// too long).
ParseResult parse_head(std::string_view bytes, const HeadLimits& limits = {});

// Watching bytes arrive for the end of the head, without parsing it. A bare CR or LF, or an
// empty request line, is reported at once, so a client that ends its lines with LF alone gets
// its 400 now rather than after the time-out.
struct HeadScan {
    enum class State { NeedMore, Complete, Malformed };
    State state = State::NeedMore;
    std::size_t length = 0; // Complete: bytes of the head including its empty line
};
// `from`: how many bytes of `bytes` an earlier call on a prefix of it already scanned and found
// no end in, so each received byte is looked at once.
HeadScan scan_head(std::string_view bytes, std::size_t from = 0);

// A Content-Length value after trimming spaces and tabs: an optional sign and one or more ASCII
// digits (values past the 64-bit range saturate). nullopt for anything else, including "".
std::optional<std::int64_t> content_length_value(std::string_view value);

// How many body bytes to read for `request`: for POST with a valid Content-Length over zero,
// min(length, body_limit); otherwise 0 (GET bodies are never read).
std::size_t body_length(const Request& request, std::size_t body_limit);

// The reason phrase registered for `status` (RFC 9110, RFC 6585); "" for an unregistered code.
std::string_view reason_phrase(int status);

// The bytes of a reply: "HTTP/1.0 <code> <reason>\r\n", each header as "Name: value\r\n" in
// order, "\r\n", the body (RFC 1945 section 6). A status outside 100..599 is written as 500;
// CR and LF inside a header name or value are dropped so a value cannot split the reply.
std::string serialize(const Response& response);

// The HTTP layer's own reply for `status`: a short text/plain body with Content-Type,
// Content-Length and Cache-Control: no-cache.
Response error_response(int status);

} // namespace vorlix::http
