#include "platform/net.h"

#include <windows.h>
#include <winhttp.h>

#include "platform/win32/lazy.h"
#include "platform/win32/text.h"

namespace vorlix::platform {

namespace {

// WinHTTP and its proxy machinery load on the first outside request, not at every start
// (lazy.h). A missing function leaves `loaded` false and every request failing.
struct WinHttpApi {
#define VORLIX_WINHTTP(name) \
    decltype(&::WinHttp##name) name = detail::lazy_proc<decltype(::WinHttp##name)>(L"winhttp.dll", "WinHttp" #name);
    VORLIX_WINHTTP(CloseHandle)
    VORLIX_WINHTTP(Connect)
    VORLIX_WINHTTP(CrackUrl)
    VORLIX_WINHTTP(Open)
    VORLIX_WINHTTP(OpenRequest)
    VORLIX_WINHTTP(QueryHeaders)
    VORLIX_WINHTTP(ReadData)
    VORLIX_WINHTTP(ReceiveResponse)
    VORLIX_WINHTTP(SendRequest)
    VORLIX_WINHTTP(SetOption)
    VORLIX_WINHTTP(SetTimeouts)
#undef VORLIX_WINHTTP
    bool loaded = CloseHandle && Connect && CrackUrl && Open && OpenRequest && QueryHeaders && ReadData
        && ReceiveResponse && SendRequest && SetOption && SetTimeouts;
};

const WinHttpApi& winhttp()
{
    static const WinHttpApi api;
    return api;
}

// WinHTTP's handles have a closer of their own (not CloseHandle).
struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle()
    {
        if (h)
            winhttp().CloseHandle(h);
    }
};

std::unexpected<Error> net_failure()
{
    DWORD code = GetLastError();
    if (code == ERROR_WINHTTP_TIMEOUT)
        return fail("Сервер не ответил вовремя", static_cast<long>(code));
    return fail("Ошибка сети: " + detail::system_message(code), static_cast<long>(code));
}

std::string query_headers(HINTERNET request)
{
    DWORD size = 0;
    winhttp().QueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
        WINHTTP_NO_HEADER_INDEX);
    if (size == 0)
        return {};
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    if (!winhttp().QueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &size,
            WINHTTP_NO_HEADER_INDEX))
        return {};
    buf.resize(size / sizeof(wchar_t));
    return detail::narrow(buf);
}

std::string trim(std::string s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

} // namespace

Result<HttpReply> http_fetch(const HttpRequest& request, const BodySink& sink)
{
    if (!winhttp().loaded)
        return fail("Ошибка сети: WinHTTP недоступен");
    std::wstring url = detail::wide(request.url);
    URL_COMPONENTS parts {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!winhttp().CrackUrl(url.c_str(), 0, 0, &parts))
        return fail("Неверный адрес: " + request.url);
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return fail("Неверный адрес: " + request.url);
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty())
        path = L"/";

    InternetHandle session { winhttp().Open(L"Vorlix", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
        WINHTTP_NO_PROXY_BYPASS, 0) };
    if (!session.h)
        session.h = winhttp().Open(L"Vorlix", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h)
        return net_failure();
    int t = request.timeout_ms;
    winhttp().SetTimeouts(session.h, t, t, t, t);
    InternetHandle connection { winhttp().Connect(session.h, host.c_str(), parts.nPort, 0) };
    if (!connection.h)
        return net_failure();
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    std::wstring method = detail::wide(request.method);
    InternetHandle req { winhttp().OpenRequest(connection.h, method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, flags) };
    if (!req.h)
        return net_failure();
    // Redirects reach the caller, which checks each hop's host.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    winhttp().SetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

    std::wstring head;
    for (const auto& [k, v] : request.headers)
        head += detail::wide(k) + L": " + detail::wide(v) + L"\r\n";
    // The exchange as a whole has the time limit, as the libcurl backend's has.
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(t);
    if (!winhttp().SendRequest(req.h, head.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : head.c_str(),
            head.empty() ? 0 : static_cast<DWORD>(-1L), request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
            static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0))
        return net_failure();
    if (!winhttp().ReceiveResponse(req.h, nullptr))
        return net_failure();

    HttpReply reply;
    DWORD status = 0, size = sizeof(status);
    winhttp().QueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
        &status, &size, WINHTTP_NO_HEADER_INDEX);
    reply.status = static_cast<int>(status);
    std::string raw = query_headers(req.h);
    std::size_t pos = raw.find("\r\n"); // the status line
    while (pos != std::string::npos && pos + 2 < raw.size()) {
        std::size_t end = raw.find("\r\n", pos + 2);
        std::string line = raw.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        pos = end;
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        reply.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    if (auto cl = reply.header("Content-Length"); !cl.empty()) {
        try {
            reply.content_length = std::stoll(cl);
        } catch (...) {
        }
    }

    std::string buf(65536, '\0');
    for (;;) {
        if (GetTickCount64() > deadline)
            return fail("Сервер не ответил вовремя", ERROR_WINHTTP_TIMEOUT);
        DWORD got = 0;
        if (!winhttp().ReadData(req.h, buf.data(), static_cast<DWORD>(buf.size()), &got))
            return net_failure();
        if (got == 0)
            break;
        std::string_view piece(buf.data(), got);
        if (sink) {
            if (!sink(piece, reply))
                return fail("Загрузка прервана");
        } else {
            reply.body.append(piece);
        }
    }
    return reply;
}

} // namespace vorlix::platform
