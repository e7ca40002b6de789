// Local stand-ins for the outside web services: one HTTP server on 127.0.0.1 that answers
// by path from canned replies and counts the requests, with a web configuration (a state's,
// or one of its own) pointed at it for the test's lifetime.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/web.h"
#include "http/server.h"

namespace vorlix::test {

class FakeServices {
public:
    using Answer = std::function<http::Response(const http::Request&)>;

    // With services of its own, for units the test calls with `services()`.
    FakeServices()
        : FakeServices(m_own)
    {
    }
    // Pointing `into` (a state's) at it, until it ends.
    explicit FakeServices(web::Services& into)
        : m_services(into)
    {
        m_server = std::move(*http::Server::bind(0));
        // The records are shared with the connection threads, which may outlive this object;
        // an answer still running is waited for when it ends (below).
        m_server->start([shared = m_shared](const http::Request& r) {
            std::string path = r.target.substr(0, r.target.find('?'));
            Answer answer;
            {
                std::lock_guard lock(shared->mutex);
                shared->targets.push_back(r.target);
                shared->requests.push_back(r);
                if (auto it = shared->answers.find(path); it != shared->answers.end())
                    answer = it->second;
            }
            if (!answer)
                return http::Response { 404, { { "Content-Length", "0" } }, "" };
            {
                std::lock_guard lock(shared->mutex);
                ++shared->answering;
            }
            struct Done {
                Shared& shared;
                ~Done()
                {
                    std::lock_guard lock(shared.mutex);
                    --shared.answering;
                    shared.answered.notify_all();
                }
            } done { *shared };
            return answer(r);
        });
        web::Config c;
        c.store_api = base();
        c.steam_web_api = base();
        c.news_rss = base() + "/rss";
        c.github_api = base();
        c.download_hosts = {};
        m_services.configure(c);
    }
    ~FakeServices()
    {
        m_server->stop();
        m_services.configure({});
        // An answer may hold the test's locals, and one still running when the test binary
        // ends would meet the objects its exit destroys (a slow answer the client gave up on).
        std::unique_lock lock(m_shared->mutex);
        m_shared->answered.wait_for(lock, std::chrono::seconds(10), [this] { return m_shared->answering == 0; });
    }

    web::Services& services() { return m_services; }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_server->port()); }

    // Answers `path` (the target before "?") with `body` and status 200.
    void on(const std::string& path, std::string body, std::string type = "application/json")
    {
        on(path, [body, type](const http::Request&) { return reply(200, body, type); });
    }
    void on(const std::string& path, Answer answer)
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->answers[path] = std::move(answer);
    }

    static http::Response reply(int status, const std::string& body, const std::string& type = "application/json")
    {
        return { status, { { "Content-Type", type }, { "Content-Length", std::to_string(body.size()) } }, body };
    }

    // Every request target received so far, in order.
    std::vector<std::string> targets() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->targets;
    }
    std::vector<http::Request> requests() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->requests;
    }
    // Requests whose target starts with `prefix`.
    std::size_t count(const std::string& prefix) const
    {
        std::size_t n = 0;
        for (const auto& t : targets())
            n += t.rfind(prefix, 0) == 0;
        return n;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::map<std::string, Answer> answers;
        std::vector<std::string> targets;
        std::vector<http::Request> requests;
        int answering = 0;
        std::condition_variable answered;
    };
    web::Services m_own;
    web::Services& m_services;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::unique_ptr<http::Server> m_server;
};

} // namespace vorlix::test
