// POSIX child processes: posix_spawn in a new process group, so that a time-out can end
// the whole tree with one kill(-pgid).
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/system_parts.h"

extern char** environ;

namespace vorlix::platform::detail {

namespace {

std::vector<char*> argv_of(const Command& cmd, std::vector<std::string>& storage)
{
    storage.clear();
    storage.push_back(cmd.program);
    for (const auto& a : cmd.args)
        storage.push_back(a);
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

class PosixChild final : public Child {
public:
    explicit PosixChild(pid_t pid)
        : m_pid(pid)
    {
    }
    ~PosixChild() override
    {
        // Reap if it is gone; a still-running child is left alone.
        if (!m_reaped)
            ::waitpid(m_pid, nullptr, WNOHANG);
    }
    bool running() override
    {
        if (m_reaped)
            return false;
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD)) {
            m_reaped = true;
            return false;
        }
        return true;
    }
    void terminate() override
    {
        if (!m_reaped) {
            ::kill(m_pid, SIGTERM);
        }
    }
    unsigned long pid() const override { return static_cast<unsigned long>(m_pid); }

private:
    pid_t m_pid;
    bool m_reaped = false;
};

class PosixProcesses final : public Processes {
public:
    Captured capture(const Command& cmd, std::chrono::milliseconds timeout) override
    {
        Captured result;
        int out_pipe[2], err_pipe[2];
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            result.error = std::strerror(errno);
            return result;
        }
        if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
            result.error = std::strerror(errno);
            ::close(out_pipe[0]);
            ::close(out_pipe[1]);
            return result;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        if (!cmd.working_dir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cmd.working_dir.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);

        std::vector<std::string> storage;
        auto argv = argv_of(cmd, storage);
        pid_t pid = -1;
        int rc = ::posix_spawnp(&pid, cmd.program.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(out_pipe[1]);
        ::close(err_pipe[1]);
        if (rc != 0) {
            result.error = std::strerror(rc);
            ::close(out_pipe[0]);
            ::close(err_pipe[0]);
            return result;
        }

        auto deadline = std::chrono::steady_clock::now() + timeout;
        pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
        std::string* sinks[2] = { &result.out, &result.err };
        int open_count = 2;
        bool timed_out = false;
        while (open_count > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
            if (n < 0 && errno != EINTR)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[65536];
                ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
                if (got > 0) {
                    sinks[i]->append(buf, static_cast<size_t>(got));
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_count;
                }
            }
        }
        for (auto& f : fds)
            if (f.fd >= 0)
                ::close(f.fd);

        int status = 0;
        if (!timed_out) {
            // The pipes are closed; wait for the exit itself within what is left.
            for (;;) {
                pid_t r = ::waitpid(pid, &status, WNOHANG);
                if (r == pid)
                    break;
                if (std::chrono::steady_clock::now() >= deadline) {
                    timed_out = true;
                    break;
                }
                ::usleep(2000);
            }
        }
        if (timed_out) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.outcome = Captured::Outcome::TimedOut;
            result.exit_code = 1;
            return result;
        }
        result.outcome = Captured::Outcome::Exited;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return result;
    }

    std::unique_ptr<Child> start(const Command& cmd) override
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (!cmd.working_dir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, cmd.working_dir.c_str());
        std::vector<std::string> storage;
        auto argv = argv_of(cmd, storage);
        pid_t pid = -1;
        int rc = ::posix_spawnp(&pid, cmd.program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return nullptr;
        return std::make_unique<PosixChild>(pid);
    }

    std::optional<std::string> find_on_path(const std::string& name) override
    {
        if (name.find('/') != std::string::npos)
            return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
        const char* path = std::getenv("PATH");
        if (!path)
            return std::nullopt;
        std::stringstream ss(path);
        std::string dir;
        while (std::getline(ss, dir, ':')) {
            if (dir.empty())
                continue;
            std::string candidate = dir + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return std::nullopt;
    }

    unsigned console_code_page() override { return 866; }
};

} // namespace

Processes& system_processes()
{
    static PosixProcesses processes;
    return processes;
}

} // namespace vorlix::platform::detail
