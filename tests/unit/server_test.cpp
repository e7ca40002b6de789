#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base/data_folder.h"
#include "server/routes.h"
#include "server/server.h"
#include "server/base/state.h"
#include "support/fake_platform.h"
#include "test_support.h"

using namespace vorlix;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

http::Request request(std::string method, std::string target, std::vector<http::Header> headers = {}, std::string body = "")
{
    http::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.version = "HTTP/1.0";
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

http::Request post(std::string target, std::string body = "", bool with_token = true)
{
    std::vector<http::Header> h = { { "Host", "127.0.0.1:47823" } };
    if (with_token)
        h.push_back({ "X-Vorlix-Token", server::TOKEN() });
    return request("POST", std::move(target), std::move(h), std::move(body));
}

http::Request get(std::string target)
{
    return request("GET", std::move(target), { { "Host", "127.0.0.1:47823" } });
}

std::string header(const http::Response& r, const std::string& name)
{
    for (const auto& h : r.headers)
        if (h.name == name)
            return h.value;
    return "<absent>";
}

std::string swap_case(std::string text)
{
    for (char& ch : text)
        ch = std::isupper(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch)))
                                                          : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

fs::path error_log()
{
    return fs::path(system::APP_DIR()) / "error.log";
}

// A web root with an index page that has two </head> and a few files.
class WebRoot {
public:
    explicit WebRoot(server::State& st)
    {
        test::write_file(m_dir.path() / "web" / "index.html", "<html><head><title>x</title></head><body></head></body></html>");
        test::write_file(m_dir.path() / "web" / "assets" / "app.js", "console.log('привет')");
        test::write_file(m_dir.path() / "web" / "logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
        test::write_file(m_dir.path() / "config.json", "{\"supabase_anon_key\": \"secret\"}");
        st.web = (m_dir.path() / "web").string();
    }

private:
    test::TempDir m_dir;
};

} // namespace

TEST(Handler, HostCheckOnEveryKindOfRequest)
{
    server::State st;
    WebRoot web(st);
    struct Case {
        const char* host;  // nullptr: no Host header
        int status;
    };
    // Only the two names count, whatever follows the first colon; every other spelling of
    // the loopback (other addresses, numeric forms, IPv6, trailing dots) is refused, since a
    // page of any site can make the browser send it.
    const Case cases[] = {
        { "127.0.0.1", 200 }, { "127.0.0.1:47823", 200 }, { "localhost", 200 }, { "localhost:47823", 200 },
        { "LOCALHOST", 200 }, { "LocalHost:1", 200 }, { "localhost:", 200 }, { "127.0.0.1:0", 200 },
        { "127.0.0.2", 403 }, { "127.1", 403 }, { "0x7f.0.0.1", 403 }, { "2130706433", 403 }, { "0.0.0.0", 403 },
        { "0177.0.0.1", 403 }, { "[::1]", 403 }, { "[::1]:47823", 403 }, { "::1", 403 },
        { "[::ffff:127.0.0.1]:47823", 403 }, { "evil.example", 403 }, { "localhost.evil", 403 },
        { "evil.localhost", 403 }, { "localhost.", 403 }, { "127.0.0.1.", 403 }, { "localhost.:47823", 403 },
        { "127.0.0.1@evil.example", 403 }, { "evil.example@127.0.0.1", 403 }, { "localhost,evil.example", 403 },
        { "127.0.0.1 evil.example", 403 }, { "xn--localhost", 403 }, { "lÐ¾" "calhost", 403 }, { "", 403 },
        { nullptr, 403 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(none)");
        std::vector<http::Header> h;
        if (c.host)
            h.push_back({ "Host", c.host });
        EXPECT_EQ(server::handle(st, request("GET", "/api/version", h)).status, c.status);
        auto page = server::handle(st, request("GET", "/", h));
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.body.find(server::TOKEN()) != std::string::npos, c.status == 200) << "the page carries the token only to the two names";
        h.push_back({ "X-Vorlix-Token", server::TOKEN() });
        auto p = server::handle(st, request("POST", "/api/ping", h));
        EXPECT_EQ(p.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(p.body, "{\"error\": \"forbidden\"}");
            EXPECT_EQ(page.body, "{\"error\": \"forbidden\"}");
        }
    }
}

TEST(Handler, TokenOnEveryPostButGoodbye)
{
    server::State st;
    const std::string& token = server::TOKEN();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);

    std::string non_ascii = token;
    non_ascii[0] = '\xD0';
    struct Case {
        const char* name;
        std::optional<std::string> header;
        int status;
    };
    const Case cases[] = {
        { "right", token, 200 },
        { "absent", std::nullopt, 403 },
        { "empty", std::string(), 403 },
        { "one character off", std::string(token).replace(31, 1, token[31] == 'A' ? "B" : "A"), 403 },
        { "prefix", token.substr(0, 31), 403 },
        { "longer", token + "x", 403 },
        { "non-ASCII", non_ascii, 403 },
        { "other case", swap_case(token), token == swap_case(token) ? 200 : 403 },
        { "a previous run's", server::base64url(std::string(24, '\x5a')), 403 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<http::Header> h = { { "Host", "localhost" } };
        if (c.header)
            h.push_back({ "x-vorlix-token", *c.header });
        EXPECT_EQ(server::handle(st, request("POST", "/api/ping", h)).status, c.status);
    }

    st.bye_at = 0;
    auto bye = server::handle(st, post("/api/bye", "{\"t\": \"" + token + "\"}", false));
    EXPECT_EQ(bye.status, 200);
    EXPECT_EQ(bye.body, "{\"ok\": true}");
    EXPECT_GT(st.bye_at.load(), 0);
    st.bye_at = 0;
    EXPECT_EQ(server::handle(st, post("/api/bye", "{\"t\": \"wrong\"}", false)).status, 403);
    EXPECT_EQ(server::handle(st, post("/api/bye", "", false)).status, 403);
    EXPECT_EQ(st.bye_at.load(), 0);
}

TEST(Handler, PingSetsHeartbeat)
{
    server::State st;
    st.heartbeat = 0;
    auto r = server::handle(st, post("/api/ping"));
    EXPECT_EQ(r.body, "{\"ok\": true}");
    EXPECT_NEAR(st.heartbeat.load(), server::now_seconds(), 5);
}

TEST(Handler, BodiesThatAreNotObjectsReadAsEmpty)
{
    server::State st;
    test::FakePlatform fake;
    fake.windows = false;
    const char* bodies[] = { "not json", "[1, 2]", "\"text\"", "{\"url\": ", "\xff\xfe{}", "" };
    for (const char* b : bodies) {
        SCOPED_TRACE(b);
        auto r = server::handle(st, post("/api/open_url", b));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "{\"ok\": false}");
    }
    // Nesting deep enough to overflow a stack in any recursive copy or print, on the route
    // that needs no token: read as {}, so the goodbye is simply refused.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "{\"t\":";
    auto bye = server::handle(st, post("/api/bye", deep + "1" + std::string(200000, '}'), false));
    EXPECT_EQ(bye.status, 403);
}

TEST(Handler, UnexpectedFailureAnswers500AndLogs)
{
    server::State st;
    std::error_code ec;
    fs::remove(error_log(), ec);
    auto r = post("/api/ping");
    r.bad_content_length = true;
    auto reply = server::handle(st, r);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "{\"ok\": false, \"error\": \"Внутренняя ошибка программы — подробности в error.log\"}");
    std::string log = test::read_file(error_log());
    EXPECT_EQ(log.rfind("\r\n[", 0), 0u) << log;
    EXPECT_NE(log.find("] POST /api/ping\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Content-Length"), std::string::npos) << "the failure's message";
}

TEST(Handler, UnknownRoutes)
{
    server::State st;
    WebRoot web(st);
    auto p = server::handle(st, post("/api/nothing"));
    EXPECT_EQ(p.status, 404);
    EXPECT_EQ(p.body, "{\"error\": \"unknown\"}");
    auto g = server::handle(st, get("/api/nothing"));
    EXPECT_EQ(g.status, 404);
    EXPECT_EQ(g.body, "not found");
    EXPECT_EQ(header(g, "Content-Type"), "text/plain");
}

TEST(Handler, VersionAndHeaderOrder)
{
    server::State st;
    auto r = server::handle(st, get("/api/version?x=1"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"version\": \"1.8.3\"}");
    ASSERT_EQ(r.headers.size(), 3u);
    EXPECT_EQ(r.headers[0].name, "Content-Type");
    EXPECT_EQ(r.headers[0].value, "application/json; charset=utf-8");
    EXPECT_EQ(r.headers[1].name, "Content-Length");
    EXPECT_EQ(r.headers[1].value, "20");
    EXPECT_EQ(r.headers[2].name, "Cache-Control");
    EXPECT_EQ(r.headers[2].value, "no-cache");
    EXPECT_EQ(server::handle(st, get("http://127.0.0.1:47823/api/version")).body, r.body) << "absolute target";
}

TEST(StaticFiles, StrictlyInsideTheWebRoot)
{
    server::State st;
    WebRoot web(st);
    const char* outside[] = { "/../config.json", "/..%2fconfig.json", "/..%2f..%2fetc/passwd", "/assets/../../config.json",
        "//../config.json", "/..\\config.json", "/../web/../config.json", "/.", "/assets", "/assets/", "/../web",
        // Names Windows would open as something else: kept out on every system.
        "/index.html.", "/index.html ", "/index.html::$DATA", "/assets\\app.js", "/CON", "/nul.txt", "/assets/com1.js",
        "/LPT\xc2\xb9", "/.. /config.json", "/C:config.json", "/INDEX~1.HTM", "/index.html\x01" };
    for (const char* path : outside) {
        SCOPED_TRACE(path);
        EXPECT_EQ(server::handle(st, get(path)).status, 404);
    }
    auto js = server::handle(st, get("/assets/./app.js"));
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.body, "console.log('привет')") << "other files are served byte for byte";
    EXPECT_EQ(header(js, "Content-Type"), "application/javascript; charset=utf-8");
    EXPECT_EQ(header(js, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header(js, "Referrer-Policy"), "no-referrer");
    EXPECT_EQ(js.headers[3].name, "X-Content-Type-Options") << "extra headers follow Cache-Control";
    EXPECT_EQ(header(js, "Content-Security-Policy"), "frame-ancestors 'none'") << "no site may frame the program";
    EXPECT_EQ(header(js, "X-Frame-Options"), "DENY");

    auto png = server::handle(st, get("/logo.png"));
    EXPECT_EQ(header(png, "Content-Type"), "image/png");
    EXPECT_EQ(header(png, "Cache-Control"), "max-age=86400");
}

TEST(StaticFiles, TokenBeforeTheFirstHeadEndOfIndexOnly)
{
    server::State st;
    WebRoot web(st);
    std::string expected = "<html><head><title>x</title><meta name=\"vorlix-token\" content=\"" + server::TOKEN()
        + "\">\n</head><body></head></body></html>";
    for (const char* path : { "/", "", "/index.html", "///index.html" }) {
        SCOPED_TRACE(path);
        auto r = server::handle(st, get(path));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, expected);
        EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(header(r, "Content-Security-Policy"), "frame-ancestors 'none'");
        EXPECT_EQ(header(r, "X-Frame-Options"), "DENY");
    }
    EXPECT_EQ(server::content_type_for("a.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(server::content_type_for("a.json"), "application/json; charset=utf-8");
    EXPECT_EQ(server::content_type_for("a.woff2"), "font/woff2");
    EXPECT_EQ(server::content_type_for("noext"), "text/plain; charset=utf-8");
}

TEST(Helpers, NumAndStrs)
{
    server::State st;
    struct Case {
        ordered_json value;
        double expected;
    };
    const Case cases[] = {
        { "12.5", 12.5 }, { 12.5, 12.5 }, { " 7 ", 7 }, { "-3", -3 }, { true, 1 }, { false, 0 }, { 3, 3 },
        { "abc", -1 }, { "", -1 }, { "12x", -1 }, { "0x10", -1 }, { "nan", -1 }, { nullptr, -1 },
        { ordered_json::array({ 1 }), -1 }, { ordered_json::object(), -1 }, { 1e12, -1 }, { -1e12, -1 }, { "1e12", -1 },
        { 999999999999.0, 999999999999.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(server::num(c.value, -1), c.expected);
    }
    EXPECT_EQ(server::strs(ordered_json::parse(R"(["a", 1, "b", null])")), (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(server::strs("a").empty());

    // The flags of a body: false, 0, empty text, empty list or object and null are false.
    for (const char* falsy : { "false", "0", "0.0", "\"\"", "[]", "{}", "null" })
        EXPECT_FALSE(server::truthy(ordered_json::parse(falsy))) << falsy;
    for (const char* yes : { "true", "1", "-2.5", "\"0\"", "\"нет\"", "[0]", "{\"a\": 0}" })
        EXPECT_TRUE(server::truthy(ordered_json::parse(yes))) << yes;
}

TEST(ErrorLog, RotatesOnlyAboveHalfAMebibyte)
{
    server::State st;
    fs::path log = error_log();
    fs::path old = fs::path(system::APP_DIR()) / "error.log.old";
    for (std::uintmax_t size : { std::uintmax_t { 524288 }, std::uintmax_t { 524289 } }) {
        SCOPED_TRACE(size);
        std::error_code ec;
        fs::remove(old, ec);
        test::write_file(log, std::string(size, 'x'));
        server::log_error("GET /x", "std::runtime_error: boom");
        if (size == 524288) {
            EXPECT_FALSE(fs::exists(old));
            EXPECT_GT(fs::file_size(log), size);
        } else {
            EXPECT_EQ(fs::file_size(old), size);
            std::string text = test::read_file(log);
            EXPECT_EQ(text.rfind("\r\n[", 0), 0u);
            EXPECT_NE(text.find("] GET /x\r\nstd::runtime_error: boom\r\n"), std::string::npos) << text;
        }
    }
}

TEST(OpenRoutes, OnlyWhatTheyMayOpen)
{
    server::State st;
    test::FakePlatform fake;
    test::TempDir tmp;
    test::write_file(tmp.path() / "file.txt", "x");

    EXPECT_EQ(server::handle(st, post("/api/open_url", R"({"url": "https://example.com/"})")).body, "{\"ok\": false}");
    EXPECT_TRUE(fake.opened.empty());

    EXPECT_EQ(server::handle(st, post("/api/open_path", "{\"path\": \"" + tmp.file("file.txt") + "\"}")).body, "{\"ok\": true}");
    EXPECT_EQ(server::handle(st, post("/api/open_path", "{\"path\": \"" + tmp.str() + "\"}")).body, "{\"ok\": true}");
    EXPECT_EQ(server::handle(st, post("/api/open_path", R"({"path": "/no/such/thing"})")).body, "{\"ok\": true}");
    ASSERT_EQ(fake.commands.size(), 2u);
    EXPECT_EQ(fake.commands[0].program, "explorer");
    EXPECT_EQ(fake.commands[0].args, (std::vector<std::string> { "/select,", tmp.file("file.txt") }));
    EXPECT_EQ(fake.commands[0].raw_args, "/select,\"" + tmp.file("file.txt") + "\"") << "explorer's own line, always quoted";
    EXPECT_EQ(fake.commands[1].args, (std::vector<std::string> { tmp.str() }));

    EXPECT_EQ(server::handle(st, post("/api/open_folder", "{\"path\": \"" + tmp.file("file.txt") + "\"}")).body, "{\"ok\": true}");
    EXPECT_TRUE(fake.opened.empty()) << "a file is not a folder";
    server::handle(st, post("/api/open_folder", "{\"path\": \"" + tmp.str() + "\"}"));
    EXPECT_EQ(fake.opened, (std::vector<std::string> { tmp.str() }));

    fake.windows = false;
    fake.commands.clear();
    server::handle(st, post("/api/open_path", "{\"path\": \"" + tmp.str() + "\"}"));
    EXPECT_TRUE(fake.commands.empty()) << "off Windows nothing is started";
    EXPECT_EQ(server::handle(st, post("/api/elevate")).body, "{\"ok\": false}");
    EXPECT_EQ(fake.relaunches, 0);
}

namespace {

// The real server on a free port for one test, stopped when the test ends.
struct Serving {
    server::State st;
    std::unique_ptr<http::Server> srv;
    Serving()
    {
        auto started = server::start(st, 0);
        EXPECT_TRUE(started) << (started ? "" : started.error().message);
        if (started)
            srv = std::move(*started);
    }
    ~Serving()
    {
        if (srv)
            srv->stop();
    }
};

// Sends `request` over a plain socket and reads until the server closes.
std::string over_a_socket(std::uint16_t port, const std::string& request)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

} // namespace

TEST(Server, ExactBytesOnARealSocket)
{
    Serving s;
    ASSERT_TRUE(s.srv);
    EXPECT_EQ(over_a_socket(s.srv->port(), "GET /api/version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
        "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 20\r\n"
        "Cache-Control: no-cache\r\n\r\n{\"version\": \"1.8.3\"}");
}

TEST(Server, RequestsRefusedByHostOrTokenCostNoBody)
{
    Serving s;
    ASSERT_TRUE(s.srv);
    // Each announces a body of almost 2 MB and sends none: the answer must come at once.
    const std::string heads[] = {
        "POST /api/tweaks HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 1999999\r\n\r\n",
        "POST /api/tweaks HTTP/1.0\r\nHost: evil.example\r\nX-Vorlix-Token: " + server::TOKEN() + "\r\nContent-Length: 1999999\r\n\r\n",
    };
    for (const auto& head : heads) {
        SCOPED_TRACE(head);
        auto t0 = std::chrono::steady_clock::now();
        std::string reply = over_a_socket(s.srv->port(), head);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "not after the body's time-out";
        EXPECT_EQ(reply.rfind("HTTP/1.0 403 Forbidden\r\n", 0), 0u) << reply;
        EXPECT_NE(reply.find("{\"error\": \"forbidden\"}"), std::string::npos);
    }
}
