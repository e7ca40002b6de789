// The pure half of the HTTP server: head scanning and parsing, the body length rules and the
// bytes of a reply. The socket side is in http_server_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "http/message.h"

using namespace std::string_literals;
using namespace vorlix::http;

namespace {

// The head is a std::string because some rows hold a NUL byte. Those rows need the s suffix on
// their literal: a plain literal would be cut at its first NUL, so "GET /a\0b ..." would shrink to
// "GET /a" and be rejected for a different reason than the one named.
struct StatusCase {
    const char* what;
    std::string head;
    int status;
};

TEST(HttpParse, RejectsMalformedHeads)
{
    // Each row is run with the default limits, so none of these statuses comes from a caller's own
    // bound. The first 44 or so rows break the grammar or repeat a header that must be single; the
    // PUT row with a space before its colon shows that a malformed head wins over an unsupported
    // method.
    const StatusCase cases[] = {
        { "bare LF after request line", "GET / HTTP/1.0\nHost: a\r\n\r\n", 400 },
        { "bare LF after header", "GET / HTTP/1.0\r\nHost: a\n\r\n", 400 },
        { "LF-only head", "GET / HTTP/1.0\n\n", 400 },
        { "bare CR in request line", "GET /\r HTTP/1.0\r\n\r\n", 400 },
        { "bare CR in value", "GET / HTTP/1.0\r\nA: b\rc\r\n\r\n", 400 },
        { "CR CR LF", "GET / HTTP/1.0\r\nA: b\r\r\n\r\n", 400 },
        { "NUL in target", "GET /a\0b HTTP/1.0\r\n\r\n"s, 400 },
        { "NUL in name", "GET / HTTP/1.0\r\nA\0: b\r\n\r\n"s, 400 },
        { "NUL in value", "GET / HTTP/1.0\r\nA: b\0c\r\n\r\n"s, 400 },
        { "control byte in value", "GET / HTTP/1.0\r\nA: b\x01\r\n\r\n", 400 },
        { "DEL in value", "GET / HTTP/1.0\r\nA: b\x7f\r\n\r\n", 400 },
        { "ESC in method", "G\x1bT / HTTP/1.0\r\n\r\n", 400 },
        { "tab in target", "GET /a\tb HTTP/1.0\r\n\r\n", 400 },
        { "obs-fold with space", "GET / HTTP/1.0\r\nA: b\r\n c\r\n\r\n", 400 },
        { "obs-fold with tab", "GET / HTTP/1.0\r\nA: b\r\n\tc\r\n\r\n", 400 },
        { "space before colon", "GET / HTTP/1.0\r\nHost : a\r\n\r\n", 400 },
        { "tab before colon", "GET / HTTP/1.0\r\nHost\t: a\r\n\r\n", 400 },
        { "empty name", "GET / HTTP/1.0\r\n: a\r\n\r\n", 400 },
        { "no colon", "GET / HTTP/1.0\r\nHost a\r\n\r\n", 400 },
        { "non-token name", "GET / HTTP/1.0\r\nHo(st: a\r\n\r\n", 400 },
        { "non-ASCII name", "GET / HTTP/1.0\r\nH\xc3\xa9: a\r\n\r\n", 400 },
        { "two Content-Length, same value", "POST / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", 400 },
        { "two Content-Length, any case", "POST / HTTP/1.0\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\n", 400 },
        { "two Host", "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n", 400 },
        { "two Host, same value, any case", "GET / HTTP/1.0\r\nHost: localhost\r\nhost: localhost\r\n\r\n", 400 },
        { "Transfer-Encoding", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 400 },
        { "transfer-encoding identity", "POST / HTTP/1.1\r\ntransfer-encoding: identity\r\n\r\n", 400 },
        { "Transfer-Encoding with Content-Length", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400 },
        { "HTTP/1.2", "GET / HTTP/1.2\r\n\r\n", 400 },
        { "HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", 400 },
        { "HTTP/0.9 version", "GET / HTTP/0.9\r\n\r\n", 400 },
        { "lower-case version", "GET / http/1.0\r\n\r\n", 400 },
        { "version with extra digit", "GET / HTTP/1.00\r\n\r\n", 400 },
        { "space after version", "GET / HTTP/1.0 \r\n\r\n", 400 },
        { "no version", "GET /\r\n\r\n", 400 },
        { "empty target", "GET  HTTP/1.0\r\n\r\n", 400 },
        { "two spaces after target", "GET /  HTTP/1.0\r\n\r\n", 400 },
        { "leading space", " GET / HTTP/1.0\r\n\r\n", 400 },
        { "tab as separator", "GET\t/ HTTP/1.0\r\n\r\n", 400 },
        { "empty line before request line", "\r\nGET / HTTP/1.0\r\n\r\n", 400 },
        { "non-ASCII target", "GET /\xc3\xa9 HTTP/1.0\r\n\r\n", 400 },
        { "non-token method", "GE(T / HTTP/1.0\r\n\r\n", 400 },
        { "head without its empty line", "GET / HTTP/1.0\r\nHost: a\r\n", 400 },
        { "empty input", "", 400 },
        // 501 only for a method that is well-formed, in a head that is well-formed.
        { "PUT", "PUT / HTTP/1.0\r\n\r\n", 501 },
        { "HEAD", "HEAD / HTTP/1.0\r\n\r\n", 501 },
        { "lower-case get", "get / HTTP/1.0\r\n\r\n", 501 },
        { "OPTIONS *", "OPTIONS * HTTP/1.1\r\n\r\n", 501 },
        { "PUT with bad header", "PUT / HTTP/1.0\r\nA : b\r\n\r\n", 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParseResult r = parse_head(c.head);
        EXPECT_EQ(r.status, c.status);
        // This holds for the 501 rows too, where the method itself was readable. A caller
        // therefore has to go by the status and cannot learn from the request which method was
        // refused.
        EXPECT_TRUE(r.request.method.empty()) << "a rejected head leaves no request behind";
    }
}

TEST(HttpParse, AcceptsWellFormedHeadAsSent)
{
    // The rows cover what must survive unchanged: the query and its %20 stay undecoded, names keep
    // their case, the colon needs no space after it, and bytes above 0x7f are allowed in a value
    // although they are refused in a name or target.
    std::string head = "POST /api/x?a=1&b=%20 HTTP/1.1\r\n"
                       "host: 127.0.0.1:47823\r\n"
                       "X-Token:abc\r\n"
                       "X-Spaced: \t inner  value\there \t\r\n"
                       "X-Empty:\r\n"
                       "X-Utf8: \xd0\x9f\xd1\x80\xd0\xb8\r\n"
                       "!#$%&'*+-.^_`|~09azAZ: token\r\n"
                       "x-token: second\r\n"
                       "Content-Length: 4\r\n"
                       "\r\n";
    // The extra "body" bytes follow the empty line, so head_length has to stop at head.size(). It
    // is the offset at which a caller finds the body.
    ParseResult r = parse_head(head + "body");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.head_length, head.size());
    const Request& q = r.request;
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.target, "/api/x?a=1&b=%20");
    EXPECT_EQ(q.version, "HTTP/1.1");
    EXPECT_TRUE(q.body.empty()) << "the parser leaves the body to the caller";
    EXPECT_FALSE(q.bad_content_length);

    // Order and duplicates count here: x-token stays a separate entry after X-Token instead of
    // being merged. Outer spaces and tabs are trimmed from X-Spaced, while its two inner spaces
    // and its tab remain.
    const std::pair<const char*, const char*> expected[] = {
        { "host", "127.0.0.1:47823" },
        { "X-Token", "abc" },
        { "X-Spaced", "inner  value\there" },
        { "X-Empty", "" },
        { "X-Utf8", "\xd0\x9f\xd1\x80\xd0\xb8" },
        { "!#$%&'*+-.^_`|~09azAZ", "token" },
        { "x-token", "second" },
        { "Content-Length", "4" },
    };
    // The loop below indexes expected by the number of parsed headers, so a surplus header has to
    // end the test here, before it reads past the array.
    ASSERT_EQ(q.headers.size(), std::size(expected));
    for (std::size_t i = 0; i < q.headers.size(); ++i) {
        EXPECT_EQ(q.headers[i].name, expected[i].first);
        EXPECT_EQ(q.headers[i].value, expected[i].second);
    }

    // ASSERT, not EXPECT, because the next line dereferences the result and a missing header is
    // reported as a null pointer.
    ASSERT_NE(q.header("HOST"), nullptr);
    EXPECT_EQ(*q.header("HOST"), "127.0.0.1:47823");
    EXPECT_EQ(*q.header("x-TOKEN"), "abc") << "the first of repeated headers";
    EXPECT_EQ(q.header("X-Missing"), nullptr);
    // X-Toke is a prefix of a header that is present, so a lookup that compared only the given
    // length would wrongly find X-Token.
    EXPECT_EQ(q.header("X-Toke"), nullptr);
}

// A bad length does not fail the head: the status stays 0 and only the flag is set. The flag means
// "not an integer", so -1 is not flagged; a negative count is dealt with by body_length, which
// yields 0. An empty value is flagged, but an absent header is not covered here.
TEST(HttpParse, NonIntegerContentLengthIsPassedOnFlagged)
{
    const std::pair<const char*, bool> cases[] = {
        { "12", false }, { " 12 ", false }, { "-1", false }, { "abc", true }, { "", true }, { "1.5", true }, { "1 2", true },
    };
    for (const auto& [value, bad] : cases) {
        SCOPED_TRACE(value);
        ParseResult r = parse_head("POST / HTTP/1.0\r\nContent-Length: "s + value + "\r\n\r\n");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.request.bad_content_length, bad);
    }
}

// A head of exactly `length` bytes, padded in one header.
std::string head_of_length(std::size_t length)
{
    std::string start = "GET / HTTP/1.0\r\nX-Pad: ";
    std::string end = "\r\n\r\n";
    // The fixed parts take 23 and 4 bytes, so length must be at least 27; below that the unsigned
    // subtraction wraps to a huge count. For 65 the padding is 65 - 23 - 4 = 38 bytes.
    return start + std::string(length - start.size() - end.size(), 'a') + end;
}

// Names are numbered so that they all differ, which keeps the rules on repeated headers out of the
// limit tests. With a one-digit index each header adds 8 bytes to the 18 of the request line and
// the empty line.
std::string head_with_headers(std::size_t count)
{
    std::string head = "GET / HTTP/1.0\r\n";
    for (std::size_t i = 0; i < count; ++i)
        head += "X-" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
}

TEST(HttpParse, LimitsGive431JustPastTheBound)
{
    HeadLimits limits;
    // Both limits are inclusive: a head of exactly the maximum passes and one more byte gives 431.
    EXPECT_EQ(parse_head(head_of_length(limits.max_head_length), limits).status, 0);
    EXPECT_EQ(parse_head(head_of_length(limits.max_head_length + 1), limits).status, 431);
    // Still no end in sight, but already too long.
    EXPECT_EQ(parse_head(std::string(limits.max_head_length + 1, 'G'), limits).status, 431);

    // This passes only if the largest allowed number of short headers also fits within the default
    // length limit.
    EXPECT_EQ(parse_head(head_with_headers(limits.max_header_count), limits).status, 0);
    EXPECT_EQ(parse_head(head_with_headers(limits.max_header_count + 1), limits).status, 431);

    // 64 bytes and 2 headers. The heads with 2 and 3 headers are 34 and 42 bytes long, so the 431
    // for three comes from the count alone. The 65-byte head has a single header, so its 431 comes
    // from the length alone.
    HeadLimits tight { 64, 2 };
    EXPECT_EQ(parse_head(head_with_headers(2), tight).status, 0);
    EXPECT_EQ(parse_head(head_with_headers(3), tight).status, 431);
    EXPECT_EQ(parse_head(head_of_length(65), tight).status, 431);
}

TEST(HttpParse, ScanFindsHeadEndWholeOrByteByByte)
{
    using S = HeadScan::State;
    struct Case {
        std::string bytes;
        S state;
        std::size_t length;
    };
    // The length is nonzero only for Complete and counts the empty line: 14 + 2 + 2 = 18 for the
    // first row. The second row stops at 24 even though its body holds another CR LF CR LF. A
    // trailing CR is NeedMore, since its LF may still come, but CR followed by x is already
    // Malformed.
    const Case cases[] = {
        { "GET / HTTP/1.0\r\n\r\n", S::Complete, 18 },
        { "GET / HTTP/1.0\r\nA: b\r\n\r\nbody\r\n\r\n", S::Complete, 24 },
        { "GET / HTTP/1.0\r\nA: b\r\n", S::NeedMore, 0 },
        { "GET / HTTP/1.0\r", S::NeedMore, 0 },
        { "", S::NeedMore, 0 },
        { "GET / HTTP/1.0\n", S::Malformed, 0 },
        { "GET / HTTP/1.0\r\nA: b\n", S::Malformed, 0 },
        { "GET /\rx", S::Malformed, 0 },
        { "\r\n", S::Malformed, 0 },
        { "\n", S::Malformed, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        HeadScan whole = scan_head(c.bytes);
        EXPECT_EQ(whole.state, c.state);
        EXPECT_EQ(whole.length, c.length);

        // As the server calls it: each time a byte arrives, resuming where the last call ended.
        HeadScan step;
        // The view holds everything received so far and n - 1 is where the previous call ended.
        // The closing CR LF CR LF arrives over four calls, so the scanner has to recognise an end
        // that began before its starting offset. For the empty row the loop never runs, and a
        // default HeadScan must itself be NeedMore with length 0.
        for (std::size_t n = 1; n <= c.bytes.size(); ++n) {
            step = scan_head(std::string_view(c.bytes).substr(0, n), n - 1);
            // Any other state is final. In the row with a body this stops at n = 24, before a byte
            // of the body is offered to the scanner.
            if (step.state != S::NeedMore)
                break;
        }
        EXPECT_EQ(step.state, c.state);
        EXPECT_EQ(step.length, c.length);

        // Only this state is compared, because NeedMore has no counterpart in the parser:
        // parse_head is given a whole head and answers 400 for an unfinished one.
        if (c.state == S::Malformed) {
            EXPECT_EQ(parse_head(c.bytes).status, 400) << "the scanner and the parser agree";
        }
    }
}

TEST(HttpBody, ContentLengthValues)
{
    constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
    // The optional keeps "not an integer" apart from a real 0. Values too large for 64 bits
    // saturate instead of failing, and the negative end is -MAX, one above the type's minimum.
    // Leading zeros are decimal, so 007 is 7, and one sign is accepted but not two.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        { "0", 0 }, { "12", 12 }, { " \t12\t ", 12 }, { "007", 7 }, { "-5", -5 }, { "+7", 7 },
        { "99999999999999999999999", MAX }, { "-99999999999999999999999", -MAX },
        { "", std::nullopt }, { "  ", std::nullopt }, { "abc", std::nullopt }, { "12abc", std::nullopt },
        { "1.5", std::nullopt }, { "0x10", std::nullopt }, { "1 2", std::nullopt }, { "--1", std::nullopt },
        { "-", std::nullopt }, { "+", std::nullopt }, { "1_000", std::nullopt }, { "\xd9\xa1", std::nullopt },
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(content_length_value(value), expected);
    }
}

TEST(HttpBody, LengthToRead)
{
    struct Case {
        const char* head;
        std::size_t limit;
        std::size_t length;
    };
    // The result is the declared length capped at the limit, so 1000 with a limit of 100 gives
    // 100. The 20-digit value saturates first and is then capped to 2,000,000. Negative,
    // unreadable and absent lengths give 0, and a GET gives 0 even though it declares 10.
    const Case cases[] = {
        { "POST / HTTP/1.0\r\nContent-Length: 10\r\n\r\n", 100, 10 },
        { "POST / HTTP/1.0\r\ncontent-length: 10\r\n\r\n", 100, 10 },
        { "POST / HTTP/1.0\r\nContent-Length: 1000\r\n\r\n", 100, 100 },
        { "POST / HTTP/1.0\r\nContent-Length: 99999999999999999999\r\n\r\n", 2'000'000, 2'000'000 },
        { "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 100, 0 },
        { "POST / HTTP/1.0\r\nContent-Length: -5\r\n\r\n", 100, 0 },
        { "POST / HTTP/1.0\r\nContent-Length: abc\r\n\r\n", 100, 0 },
        { "POST / HTTP/1.0\r\n\r\n", 100, 0 },
        { "GET / HTTP/1.0\r\nContent-Length: 10\r\n\r\n", 100, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        ParseResult r = parse_head(c.head);
        // A head that did not parse leaves an empty request, for which a length of 0 would prove
        // nothing.
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(body_length(r.request, c.limit), c.length);
    }
}

TEST(HttpReply, BytesAreExact)
{
    struct Case {
        const char* what;
        Response response;
        std::string bytes;
    };
    // The serializer adds no header of its own, not even Content-Length. An unknown but possible
    // code such as 299 keeps the space before its empty phrase, while 42 is replaced by a full 500
    // status line. CR and LF are dropped from header values, so the Set-Cookie text stays inside
    // X-A, but a body passes through byte for byte, NUL included.
    const Case cases[] = {
        { "headers in the given order",
            { 200, { { "Content-Type", "application/json" }, { "X-Z", "1" }, { "X-A", "2" } }, "{}" },
            "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nX-Z: 1\r\nX-A: 2\r\n\r\n{}" },
        { "nothing added", { 204, {}, "" }, "HTTP/1.0 204 No Content\r\n\r\n" },
        { "404", { 404, {}, "x" }, "HTTP/1.0 404 Not Found\r\n\r\nx" },
        { "302 by its current name", { 302, { { "Location", "/" } }, "" }, "HTTP/1.0 302 Found\r\nLocation: /\r\n\r\n" },
        { "unregistered code keeps its space", { 299, {}, "" }, "HTTP/1.0 299 \r\n\r\n" },
        { "impossible code", { 42, {}, "" }, "HTTP/1.0 500 Internal Server Error\r\n\r\n" },
        { "no header splitting", { 200, { { "X-A", "a\r\nSet-Cookie: b" } }, "" }, "HTTP/1.0 200 OK\r\nX-A: aSet-Cookie: b\r\n\r\n" },
        { "binary body", { 200, {}, "a\0\r\nb"s }, "HTTP/1.0 200 OK\r\n\r\na\0\r\nb"s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(serialize(c.response), c.bytes);
    }
}

TEST(HttpReply, ErrorRepliesArePlainAndUncached)
{
    // The body is the reason phrase plus a newline: 11 + 1 = 12 bytes, which is the
    // Content-Length. Spelling out one reply in full also fixes the header order that the loop
    // below relies on.
    EXPECT_EQ(serialize(error_response(400)),
        "HTTP/1.0 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 12\r\n"
        "Cache-Control: no-cache\r\n\r\nBad Request\n");
    for (int status : { 431, 500, 501 }) {
        Response r = error_response(status);
        EXPECT_EQ(r.status, status);
        // Guards the index on the next line; header 1 is Content-Length, after Content-Type and
        // before Cache-Control.
        ASSERT_EQ(r.headers.size(), 3u);
        EXPECT_EQ(r.headers[1].value, std::to_string(r.body.size()));
        EXPECT_EQ(r.body, std::string(reason_phrase(status)) + "\n");
    }
    // The loop compares the body with reason_phrase itself, so a wrong phrase would pass there.
    // These literals pin the actual text.
    EXPECT_EQ(reason_phrase(431), "Request Header Fields Too Large");
    EXPECT_EQ(reason_phrase(501), "Not Implemented");
}

} // namespace
