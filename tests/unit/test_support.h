// Small helpers shared by the native tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/settings.h"

namespace vorlix::test {

// The wall clock in seconds, as the program's own timestamps are.
inline double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Settings back to their defaults: the file gone.
inline void clear_settings()
{
    std::error_code ec;
    std::filesystem::remove(settings::SETTINGS_FILE(), ec);
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() / ("vorlix-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The contents of the copies a damaged state file was moved aside to (<name>.damaged-<time>),
// sorted.
inline std::vector<std::string> damaged_copies(const std::filesystem::path& dir, const std::string& name)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0)
            found.push_back(read_file(e.path()));
    std::sort(found.begin(), found.end());
    return found;
}

// A gate that work on another thread waits at until the test opens it.
struct Gate {
    std::promise<void> p;
    std::shared_future<void> f { p.get_future().share() };
    void open() { p.set_value(); }
    void pass() const { f.wait(); }
};

} // namespace vorlix::test
