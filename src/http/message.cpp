#include "http/message.h"

#include <algorithm>
#include <limits>

namespace vorlix::http {

namespace {

constexpr std::string_view CRLF = "\r\n";

// tchar of RFC 9110 section 5.6.2: the bytes a method or a header name may use.
bool is_tchar(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

// A request target is URI characters only (RFC 9112 section 3.2): visible ASCII. Browsers
// percent-encode everything else.
bool is_target(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f;
    });
}

// field-value of RFC 9110 section 5.5: visible ASCII, obs-text, spaces and tabs; no other
// control byte.
bool is_field_value(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

bool is_ows(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_ows(std::string_view s)
{
    while (!s.empty() && is_ows(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ows(s.back()))
        s.remove_suffix(1);
    return s;
}

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Appends `s` without its CR and LF bytes, so no header can end early or add a line.
void append_without_crlf(std::string& out, std::string_view s)
{
    while (!s.empty()) {
        std::size_t stop = std::min(s.find('\r'), s.find('\n'));
        out.append(s.substr(0, stop));
        if (stop == std::string_view::npos)
            break;
        s.remove_prefix(stop + 1);
    }
}

} // namespace

const std::string* Request::header(std::string_view name) const
{
    for (const auto& h : headers)
        if (iequals(h.name, name))
            return &h.value;
    return nullptr;
}

HeadScan scan_head(std::string_view bytes, std::size_t from)
{
    for (std::size_t i = from; i < bytes.size(); ++i) {
        char c = bytes[i];
        char prev = i > 0 ? bytes[i - 1] : '\0';
        if (prev == '\r' && c != '\n')
            return { HeadScan::State::Malformed, 0 };
        if (c != '\n')
            continue;
        if (prev != '\r' || i == 1)
            return { HeadScan::State::Malformed, 0 };
        if (i >= 3 && bytes.substr(i - 3, 4) == "\r\n\r\n")
            return { HeadScan::State::Complete, i + 1 };
    }
    return { HeadScan::State::NeedMore, 0 };
}

ParseResult parse_head(std::string_view bytes, const HeadLimits& limits)
{
    ParseResult result;
    auto reject = [&result](int status) {
        result.status = status;
        result.request = {};
        return result;
    };

    std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return reject(bytes.size() > limits.max_head_length ? 431 : 400);
    result.head_length = end + 4;
    if (result.head_length > limits.max_head_length)
        return reject(431);

    // Lines end with CRLF only (RFC 9112 section 2.2): a CR or LF left inside a line after
    // splitting is a bare one.
    std::string_view rest = bytes.substr(0, end + 2);
    auto next_line = [&rest](std::string_view& line) {
        std::size_t eol = rest.find(CRLF);
        if (eol == std::string_view::npos)
            return false;
        line = rest.substr(0, eol);
        rest.remove_prefix(eol + 2);
        return line.find_first_of("\r\n") == std::string_view::npos;
    };

    Request& req = result.request;
    std::string_view line;
    if (!next_line(line))
        return reject(400);

    // request-line = method SP request-target SP HTTP-version, single spaces (RFC 9112 section 3).
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return reject(400);
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!is_token(method) || !is_target(target) || (version != "HTTP/1.0" && version != "HTTP/1.1"))
        return reject(400);
    req.method = method;
    req.target = target;
    req.version = version;

    // One allocation for the header list instead of its doublings (a line a header, at most).
    req.headers.reserve(std::min<std::size_t>(limits.max_header_count,
        static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'))));
    std::size_t content_lengths = 0, hosts = 0;
    while (!rest.empty()) {
        if (!next_line(line))
            return reject(400);
        if (req.headers.size() == limits.max_header_count)
            return reject(431);
        // A line starting with whitespace is obs-fold, and whitespace before the colon has been
        // used to smuggle requests (RFC 9112 sections 5.1 and 5.2): both are rejected outright.
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return reject(400);
        std::string_view name = line.substr(0, colon);
        std::string_view value = trim_ows(line.substr(colon + 1));
        if (!is_token(name) || !is_field_value(value))
            return reject(400);
        // With no chunked decoder here, a Transfer-Encoding would leave the body's end to guesswork.
        if (iequals(name, "Transfer-Encoding"))
            return reject(400);
        if (iequals(name, "Content-Length")) {
            if (++content_lengths > 1)
                return reject(400);
            req.bad_content_length = !content_length_value(value).has_value();
        }
        // Two Host headers leave it to each reader which one counts (RFC 9112 section 3.2).
        if (iequals(name, "Host") && ++hosts > 1)
            return reject(400);
        req.headers.push_back({ std::string(name), std::string(value) });
    }

    if (req.method != "GET" && req.method != "POST")
        return reject(501);
    return result;
}

std::optional<std::int64_t> content_length_value(std::string_view value)
{
    value = trim_ows(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty())
        return std::nullopt;
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        int digit = c - '0';
        n = n > (MAX - digit) / 10 ? MAX : n * 10 + digit;
    }
    return negative ? -n : n;
}

std::size_t body_length(const Request& request, std::size_t body_limit)
{
    if (request.method != "POST" || request.bad_content_length)
        return 0;
    const std::string* value = request.header("Content-Length");
    if (!value)
        return 0;
    std::optional<std::int64_t> n = content_length_value(*value);
    if (!n || *n <= 0)
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(*n), body_limit));
}

std::string_view reason_phrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return "";
    }
}

std::string serialize(const Response& response)
{
    int status = (response.status >= 100 && response.status <= 599) ? response.status : 500;
    // Sized up front: the reply is one allocation however large the body.
    std::size_t size = 9 + 4 + reason_phrase(status).size() + 2 + 2 + response.body.size();
    for (const auto& h : response.headers)
        size += h.name.size() + 2 + h.value.size() + 2;
    std::string out;
    out.reserve(size);
    out += "HTTP/1.0 ";
    char digits[3] = { static_cast<char>('0' + status / 100), static_cast<char>('0' + status / 10 % 10),
        static_cast<char>('0' + status % 10) };
    out.append(digits, 3);
    out += ' ';
    out += reason_phrase(status);
    out += CRLF;
    for (const auto& h : response.headers) {
        append_without_crlf(out, h.name);
        out += ": ";
        append_without_crlf(out, h.value);
        out += CRLF;
    }
    out += CRLF;
    out += response.body;
    return out;
}

Response error_response(int status)
{
    Response r;
    r.status = status;
    r.body = std::string(reason_phrase(status)) + "\n";
    r.headers = {
        { "Content-Type", "text/plain; charset=utf-8" },
        { "Content-Length", std::to_string(r.body.size()) },
        { "Cache-Control", "no-cache" },
    };
    return r;
}

} // namespace vorlix::http
