// libFuzzer target for the HTTP request head parser, the head scanner the server runs while
// bytes arrive, the body length rules and the reply writer. Beyond "no crash", it checks the
// properties the server relies on; a broken one aborts, which libFuzzer reports as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "http/message.h"

using namespace vorlix::http;

namespace {

bool has_byte_below_space(std::string_view s, bool tab_allowed)
{
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && !(tab_allowed && u == '\t')) || u == 0x7f)
            return true;
    }
    return false;
}

// Writes an accepted request's head back out in canonical form.
std::string head_of(const Request& r)
{
    std::string out = r.method + " " + r.target + " " + r.version + "\r\n";
    for (const auto& h : r.headers)
        out += h.name + ": " + h.value + "\r\n";
    return out + "\r\n";
}

void check_accepted(std::string_view bytes, const ParseResult& r, const HeadLimits& limits)
{
    const Request& q = r.request;
    CHECK(q.method == "GET" || q.method == "POST");
    CHECK(q.version == "HTTP/1.0" || q.version == "HTTP/1.1");
    CHECK(!q.target.empty() && !has_byte_below_space(q.target, false));
    CHECK(r.head_length >= 4 && r.head_length <= bytes.size() && r.head_length <= limits.max_head_length);
    CHECK(bytes.substr(r.head_length - 4, 4) == "\r\n\r\n");
    CHECK(q.headers.size() <= limits.max_header_count);
    int lengths = 0;
    for (const auto& h : q.headers) {
        CHECK(!h.name.empty() && !has_byte_below_space(h.name, false));
        CHECK(h.name.find_first_of(" :") == std::string::npos);
        CHECK(!has_byte_below_space(h.value, true));
        CHECK(h.value.empty() || (h.value.front() != ' ' && h.value.back() != ' '));
        Request one;
        one.headers.push_back(h);
        if (one.header("Content-Length"))
            ++lengths;
    }
    CHECK(lengths <= 1);
    CHECK(q.header("Transfer-Encoding") == nullptr);
    if (const std::string* cl = q.header("Content-Length"))
        CHECK(q.bad_content_length == !content_length_value(*cl).has_value());
    else
        CHECK(!q.bad_content_length);

    // The server scans arriving bytes and must find the same end the parser did.
    HeadScan scan = scan_head(bytes);
    CHECK(scan.state == HeadScan::State::Complete && scan.length == r.head_length);

    // Accepted heads are canonical up to whitespace around values: writing one back out and
    // parsing it again gives the same request.
    ParseResult again = parse_head(head_of(q), limits);
    CHECK(again.status == 0 || again.status == 431); // 431: trimmed spaces came back as one
    if (again.status == 0) {
        CHECK(again.request.method == q.method && again.request.target == q.target);
        CHECK(again.request.headers.size() == q.headers.size());
        for (std::size_t i = 0; i < q.headers.size(); ++i)
            CHECK(again.request.headers[i].name == q.headers[i].name && again.request.headers[i].value == q.headers[i].value);
    }

    for (std::size_t limit : { std::size_t { 0 }, std::size_t { 7 }, std::size_t { 2'000'000 } }) {
        std::size_t n = body_length(q, limit);
        CHECK(n <= limit);
        if (q.method == "GET" || q.bad_content_length)
            CHECK(n == 0);
    }
}

void check_reply(std::string_view bytes, const Request& q)
{
    Response response;
    response.status = bytes.size() >= 2 ? (static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1])) % 1000 : 200;
    for (const auto& h : q.headers)
        response.headers.push_back(h);
    response.headers.push_back({ "X-Raw", std::string(bytes.substr(0, 64)) });
    response.body = std::string(bytes);
    std::string out = serialize(response);

    // Whatever the handler put in its headers, the reply has exactly one CRLF per header line
    // plus the status line and the empty line before the body.
    CHECK(out.size() >= response.body.size());
    std::string_view head = std::string_view(out).substr(0, out.size() - response.body.size());
    CHECK(std::string_view(out).substr(head.size()) == response.body);
    CHECK(head.starts_with("HTTP/1.0 ") && head.ends_with("\r\n\r\n"));
    std::size_t lines = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\r')
            CHECK(i + 1 < head.size() && head[i + 1] == '\n');
        if (head[i] == '\n') {
            CHECK(i > 0 && head[i - 1] == '\r');
            ++lines;
        }
    }
    CHECK(lines == response.headers.size() + 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HeadLimits limits { 4096, 32 };

    ParseResult r = parse_head(bytes, limits);
    CHECK(r.status == 0 || r.status == 400 || r.status == 431 || r.status == 501);
    if (r.status == 0)
        check_accepted(bytes, r, limits);
    else
        CHECK(r.request.method.empty() && r.request.headers.empty());

    // The scanner as the server drives it, one received piece at a time, agrees with one pass
    // over everything and with the parser.
    HeadScan whole = scan_head(bytes);
    std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    HeadScan pieces;
    std::size_t scanned = 0;
    for (std::size_t end = std::min(step, size); ; end = std::min(end + step, size)) {
        pieces = scan_head(bytes.substr(0, end), scanned);
        scanned = end;
        if (pieces.state != HeadScan::State::NeedMore || end == size)
            break;
    }
    CHECK(pieces.state == whole.state && pieces.length == whole.length);
    if (whole.state == HeadScan::State::Malformed)
        CHECK(r.status == 400 || r.status == 431);
    if (whole.state == HeadScan::State::NeedMore)
        CHECK(r.status == 400 || r.status == 431);
    if (whole.state == HeadScan::State::Complete)
        CHECK(parse_head(bytes.substr(0, whole.length), limits).status == r.status);

    // The Content-Length rules on raw bytes.
    if (auto v = content_length_value(bytes); v && *v > -1'000'000'000'000 && *v < 1'000'000'000'000)
        CHECK(content_length_value(std::to_string(*v)) == v);

    check_reply(bytes, r.request);
    return 0;
}
