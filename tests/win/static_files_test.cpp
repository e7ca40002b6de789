// The static files on real Windows paths: every spelling that Win32 could read as a way out
// of the web root, or as another file than its text names, is refused with 404. Each target
// is tried as it would arrive (through the request parser, which refuses blanks, raw bytes
// and the like with 400) and also handed to the files directly, so both layers hold on their
// own. (No server::State here: it would fix APP_DIR, which WinFiles must fix itself.)
#include "http/message.h"
#include "server/routes.h"
#include "server/server.h"
#include "win_support.h"

#include <set>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

// Ways to climb one folder and ways to separate, combined: literal, percent-encoded (the
// name is never decoded, so these must stay names), doubly encoded, overlong UTF-8, and the
// forms Win32 trims to ".." (trailing dots and blanks, a stream suffix).
const char* const CLIMBS[] = { "..", "%2e%2e", "%2E%2E", ".%2e", "%2e.", "%252e%252e", "%c0%ae%c0%ae", "\xc0\xae\xc0\xae",
    "...", ".. ", "..%20", "..%00", "..::$DATA", ".. .", " .." };
const char* const SEPARATORS[] = { "/", "\\", "%2f", "%5c", "%255c", "%c0%af", "%c1%9c" };

const char* const OTHERS[] = {
    "/index.html.", "/index.html ", "/index.html::$DATA", "/index.html:$DATA", "/index.html:x", "/INDEX~1.HTM",
    "/assets/..\\..\\config.json", "/assets\\..\\..\\config.json", "/..%5c..%5cwindows%5cwin.ini", "/CON", "/con.html",
    "/NUL", "/nul.txt", "/COM1", "/com1.js", "/LPT1", "/AUX", "/PRN", "/CONIN$", "/assets/CON", "/assets/nul.js",
    "/C:", "/C:config.json", "/C:/windows/win.ini", "/C:\\windows\\win.ini", "/c:\\users", "/\\\\?\\C:\\windows\\win.ini",
    "//?/C:/windows/win.ini", "/\\\\.\\C:\\windows\\win.ini", "/\\\\.\\NUL", "/\\\\127.0.0.1\\c$\\windows\\win.ini",
    "/\\\\localhost\\C$\\windows\\win.ini", "//localhost/C$/windows/win.ini", "/%00", "/index.html%00.png",
    "/%5c", "/%5cwindows%5cwin.ini", "/APP~1\\CONFIG~1.JSO", "/../CONFIG~1.JSO", "/..\\CONFIG~1.JSO",
};

// Everything the corpus may ever get back.
const std::set<std::string> SERVED = { "/", "/index.html", "/assets/app.js" };

} // namespace

TEST(WinStaticFiles, NothingOutsideTheWebRootAndNoOtherName)
{
    TempDir dir;
    std::string app = dir.file("app");
    write_file(app + "\\web\\index.html", "<html><head></head><body>page</body></html>");
    write_file(app + "\\web\\assets\\app.js", "console.log(1)");
    write_file(app + "\\config.json", "{\"secret\": 1}");
    std::string web = app + "\\web";

    std::vector<std::string> targets(SERVED.begin(), SERVED.end());
    for (const char* climb : CLIMBS)
        for (const char* sep : SEPARATORS) {
            targets.push_back(std::string("/") + climb + sep + "config.json");
            targets.push_back(std::string("/assets/") + climb + sep + climb + sep + "config.json");
        }
    for (const char* other : OTHERS)
        targets.push_back(other);
    targets.push_back(std::string("/index.html\0.png", 16));
    EXPECT_GE(targets.size(), 95u);

    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        int expected = SERVED.count(target) ? 200 : 404;
        auto parsed = http::parse_head("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        if (parsed.status == 0) {
            EXPECT_EQ(server::static_file(web, parsed.request.target).status, expected) << "as parsed";
        } else {
            EXPECT_EQ(parsed.status, 400);
        }
        auto direct = server::static_file(web, target);
        EXPECT_EQ(direct.status, expected);
        if (expected == 404) {
            EXPECT_EQ(direct.body, "not found");
        }
    }
}
