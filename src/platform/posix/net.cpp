#include "platform/net.h"

#include <cctype>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>

namespace vorlix::platform {

namespace {

struct Transfer {
    HttpReply reply;
    const BodySink* sink = nullptr;
    bool stopped = false;
    bool head_done = false;
};

std::string trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // A new status line (after a 100 Continue) starts the head over.
    if (line.rfind("HTTP/", 0) == 0) {
        t.reply.headers.clear();
        t.reply.content_length.reset();
        // The sink sees the status with the head, before the body.
        auto sp = line.find(' ');
        t.reply.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        auto name = trim(line.substr(0, colon));
        auto value = trim(line.substr(colon + 1));
        if (!t.reply.content_length && curl_strequal(name.c_str(), "Content-Length")) {
            try {
                t.reply.content_length = std::stoll(value);
            } catch (...) {
            }
        }
        t.reply.headers.emplace_back(std::move(name), std::move(value));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    std::string_view piece(data, size * count);
    if (t.sink && *t.sink) {
        if (!(*t.sink)(piece, t.reply)) {
            t.stopped = true;
            return 0;
        }
    } else {
        t.reply.body.append(piece);
    }
    return size * count;
}

} // namespace

Result<HttpReply> http_fetch(const HttpRequest& request, const BodySink& sink)
{
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl)
        return fail("Сеть недоступна");
    Transfer t;
    t.sink = &sink;
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers)
        headers = curl_slist_append(headers, (k + ": " + v).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout_ms));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (t.stopped)
        return fail("Загрузка прервана", static_cast<long>(rc));
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return fail("Сервер не ответил вовремя", static_cast<long>(rc));
    if (rc != CURLE_OK)
        return fail(std::string("Ошибка сети: ") + curl_easy_strerror(rc), static_cast<long>(rc));
    t.reply.status = static_cast<int>(status);
    return std::move(t.reply);
}

} // namespace vorlix::platform
