// A stand-in for the program's static file routes, for bench/http/compare.sh until the real
// server exists: serves the files of one folder through vorlix_http, reading each file per
// request as a plain static server does.
//   vorlix_bench_http_server <web-folder> <port-file>
// Listens on a free port of 127.0.0.1 and writes the port number to <port-file> once ready.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "http/server.h"

using namespace vorlix::http;

namespace {

std::string content_type(const std::filesystem::path& p)
{
    std::string ext = p.extension().string();
    if (ext == ".html")
        return "text/html; charset=utf-8";
    if (ext == ".js")
        return "text/javascript; charset=utf-8";
    if (ext == ".css")
        return "text/css; charset=utf-8";
    if (ext == ".json")
        return "application/json";
    return "application/octet-stream";
}

Response serve_file(const std::filesystem::path& root, const Request& request)
{
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos || path.find('\\') != std::string::npos)
        return error_response(404);
    if (path == "/")
        path = "/index.html";
    std::filesystem::path file = root / path.substr(1);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return error_response(404);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Response r;
    r.body = std::move(bytes).str();
    r.headers = {
        { "Content-Type", content_type(file) },
        { "Content-Length", std::to_string(r.body.size()) },
        { "Cache-Control", "no-cache" },
    };
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <web-folder> <port-file>\n", argv[0]);
        return 2;
    }
    std::filesystem::path root = argv[1];
    auto server = Server::bind(0);
    if (!server) {
        std::fprintf(stderr, "bind: %s\n", server.error().message.c_str());
        return 1;
    }
    {
        // Written aside and renamed, so a reader never sees a half-written number.
        std::string tmp = std::string(argv[2]) + ".tmp";
        std::ofstream(tmp) << (*server)->port() << "\n";
        std::filesystem::rename(tmp, argv[2]);
    }
    (*server)->serve([&root](const Request& r) { return serve_file(root, r); });
    return 0;
}
