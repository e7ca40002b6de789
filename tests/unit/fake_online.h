// A stand-in for the backend and the session: installed in a connection (a state's, or one of
// its own) for the test's lifetime, it answers table calls and function calls from the test's
// lambdas and records every call, so the online units are tested without a service. Calls
// may come from background threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/online/service.h"

namespace vorlix::test {

class FakeOnline {
public:
    using Reply = Result<nlohmann::ordered_json>;
    using RestAnswer = std::function<Reply(const online::Rest&)>;
    using SendAnswer = std::function<Result<platform::HttpReply>(const platform::HttpRequest&)>;

    // In a connection of its own, for units the test builds on `connection()`.
    FakeOnline()
        : FakeOnline(m_own)
    {
    }
    // In `into` (a state's), until it ends.
    explicit FakeOnline(online::Connection& into)
        : m_connection(into)
    {
        online::Client c;
        c.signed_in = [this] {
            std::lock_guard lock(m_mutex);
            return user;
        };
        c.rest = [this](const online::Rest& r) -> Reply {
            RestAnswer a;
            {
                // Notified under the lock: a test that was waiting may end this object as
                // soon as the lock is free.
                std::lock_guard lock(m_mutex);
                m_rest.push_back(r);
                a = rest;
                m_changed.notify_all();
            }
            return a ? a(r) : nlohmann::ordered_json(nullptr);
        };
        c.backend = [this] {
            std::lock_guard lock(m_mutex);
            return backend;
        };
        c.send = [this](platform::HttpRequest r) -> Result<platform::HttpReply> {
            SendAnswer a;
            {
                std::lock_guard lock(m_mutex);
                m_sent.push_back(r);
                a = send;
            }
            return a ? a(r) : fail("нет ответа");
        };
        m_connection.install(std::move(c));
    }
    ~FakeOnline() { m_connection.install({}); }
    FakeOnline(const FakeOnline&) = delete;
    FakeOnline& operator=(const FakeOnline&) = delete;

    online::Connection& connection() { return m_connection; }

    // Set before the calls they answer.
    std::optional<online::Signed> user;
    RestAnswer rest;
    SendAnswer send;
    online::Backend backend { "http://backend.test", "anon-key", "" };

    // Failures as the sign-in unit's `_req` gives them: the user's text and the status.
    static Reply unreachable() { return fail(auth::_err(0, ""), 0); }
    static Reply status(int code, const std::string& body) { return fail(auth::_err(code, body), code); }

    static online::Signed signed_in(std::string id = "u1", std::string name = "Игрок Один")
    {
        return { "token-" + id, std::move(id), std::move(name), "" };
    }

    std::vector<online::Rest> rest_calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_rest;
    }
    std::vector<platform::HttpRequest> sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    // Waits (at most five seconds) until `count` table calls have come.
    bool wait_rest(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_rest.size() >= count; });
    }

private:
    online::Connection m_own;
    online::Connection& m_connection;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<online::Rest> m_rest;
    std::vector<platform::HttpRequest> m_sent;
};

} // namespace vorlix::test
