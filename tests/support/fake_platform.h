// The test fake of the platform layer: an in-memory registry with the three hives, scripted
// answers for command lines and PowerShell scripts, recorded shell opens, and switchable
// Windows-ness and elevation. Construct one in a test; it installs itself and puts the
// real backends back when it goes out of scope. Files go to the real file system (tests
// use temporary folders), with switches that make a write or a replace fail.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/cleanup.h"
#include "platform/peer.h"
#include "platform/platform.h"

namespace vorlix::test {

class FakePlatform final : public platform::Host,
                           public platform::Registry,
                           public platform::Processes,
                           public platform::Shell,
                           public platform::Files,
                           public platform::SystemInfo {
public:
    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // ---- switches
    bool windows = true;
    bool admin = true;
    bool relaunch_accepted = true;
    std::map<std::string, std::string> environment;

    // ---- scripted processes: the first rule whose `contains` is found in the command
    // (program, a blank and the arguments joined by blanks) answers; otherwise exit 0, "".
    struct Rule {
        std::string contains;
        platform::Captured answer;
        bool script_only = false;  // match the PowerShell script alone
    };
    std::vector<Rule> rules;
    // Consulted before the rules: a test's own model of a tool (say, powercfg's active scheme).
    std::function<std::optional<platform::Captured>(const platform::Command&)> script;
    static platform::Captured exited(int code, std::string out);
    std::vector<platform::Command> commands;  // every capture and start, in order
    void on_command(std::string contains, int exit_code, std::string out, std::string err = "");
    void on_timeout(std::string contains);
    void on_start_failure(std::string contains);
    // A PowerShell answer: matches scripts that contain `contains`.
    void on_powershell(std::string contains, std::string out);
    static std::string joined(const platform::Command&);
    std::vector<std::string> powershell_scripts() const;
    std::vector<std::string> on_path;  // names find_on_path finds (answered as "/fake/bin/<name>")
    unsigned code_page = 866;          // what console_code_page answers

    // ---- shell
    std::vector<std::string> opened;
    bool open_result = true;

    // ---- files
    bool fail_writes = false;
    bool fail_replace = false;
    int relaunches = 0;
    std::set<std::string> links;  // paths the reparse test reports as links
    // Lower-cased path -> how the file system spells it; other paths come back as given.
    std::map<std::string, std::string> spellings;

    // ---- system information: what the facility answers (nullopt: the system does not tell)
    bool battery = false;
    std::optional<platform::CpuTimes> times;
    std::optional<platform::MemoryStatus> memory_status;
    std::map<std::string, platform::DiskSpace> volumes;  // by the exact path asked for

    // ---- registry helpers for tests
    void set(platform::Hive, const std::string& path, const std::string& name, platform::RegData);
    bool has_key(platform::Hive, const std::string& path) const;
    // A value stored with an exact type and bytes, as read_odd reports it; read gives its
    // bytes as RegType::Other.
    void set_raw(platform::Hive, const std::string& path, const std::string& name, platform::RegRaw);
    std::function<bool(platform::Hive, const std::string& path)> deny_write;  // access denied when true

    // platform::Host
    bool is_windows() const override { return windows; }
    bool is_admin() override { return admin; }
    bool relaunch_as_admin() override;
    std::optional<std::string> env(std::string_view name) override;
    std::string home_dir() override;
    std::string executable_path() override { return "C:\\Program Files\\Vorlix\\Vorlix.exe"; }
    unsigned long process_id() override;
    unsigned long thread_id() override;
    [[noreturn]] void exit_now(int code) override;

    // platform::Registry
    std::optional<platform::RegData> read(platform::Hive, std::string_view path, std::string_view name) override;
    Status write(platform::Hive, std::string_view path, std::string_view name, const platform::RegData&) override;
    std::optional<platform::RegRaw> read_odd(platform::Hive, std::string_view path, std::string_view name) override;
    Status write_raw(platform::Hive, std::string_view path, std::string_view name, const platform::RegRaw&) override;
    void remove_value(platform::Hive, std::string_view path, std::string_view name) override;
    std::vector<std::string> subkeys(platform::Hive, std::string_view path) override;
    std::vector<std::string> value_names(platform::Hive, std::string_view path) override;

    // platform::Processes
    platform::Captured capture(const platform::Command&, std::chrono::milliseconds) override;
    std::unique_ptr<platform::Child> start(const platform::Command&) override;
    std::optional<std::string> find_on_path(const std::string& name) override;
    unsigned console_code_page() override { return code_page; }

    // platform::Shell
    bool open(const std::string& target) override;

    // platform::Files
    Status write_durable(const std::string& path, std::string_view bytes) override;
    Status replace(const std::string& source, const std::string& target) override;
    Status copy_file(const std::string& from, const std::string& to) override;
    Status copy_folder_meta(const std::string& from, const std::string& to) override;
    // Paths listed in `links` count as reparse points too, which stands in for a junction
    // (real folders that std::filesystem does not see as links on Windows).
    bool is_link(const std::string& path) override
    {
        return links.contains(path) || platform::system_backends().files->is_link(path);
    }
    std::string real_spelling(const std::string& path) override;

    // platform::SystemInfo
    bool has_battery() override { return windows && battery; }
    std::optional<platform::CpuTimes> cpu_times() override;
    std::optional<platform::MemoryStatus> memory() override;
    std::optional<platform::DiskSpace> disk_space(const std::string& path) override;

private:
    struct Key {
        std::string name;  // as first written
        std::vector<std::string> subkey_order;  // lower-cased child names in creation order
        std::vector<std::pair<std::string, platform::RegData>> values;  // name as written, data
    };
    // Keys by (root, lower-cased full path). HKCR is a view: reads look in
    // HKCU\Software\Classes first, then HKLM\Software\Classes; writes go to HKLM's.
    using KeyId = std::pair<int, std::string>;
    std::map<KeyId, Key> m_keys;
    // The values written raw, by (key, lower-cased value name).
    std::map<std::pair<KeyId, std::string>, platform::RegRaw> m_raw;
    mutable std::recursive_mutex m_mutex;
    platform::Backends m_previous;

    std::vector<KeyId> read_ids(platform::Hive, std::string_view path) const;
    KeyId write_id(platform::Hive, std::string_view path) const;
    Key& make_key(const KeyId&, std::string_view display_path);
};

// Who connects to the local server, as the peer check sees it: `user` answers every
// connection (say Other: another user's process on the same PC). Installs itself for its
// lifetime, apart from FakePlatform, so a server test needs nothing else.
class FakePeers final : public platform::Peers {
public:
    explicit FakePeers(platform::PeerUser answer)
        : user(answer)
    {
        platform::install_peers(this);
    }
    ~FakePeers() override { platform::install_peers(nullptr); }
    FakePeers(const FakePeers&) = delete;
    FakePeers& operator=(const FakePeers&) = delete;

    platform::PeerUser user_of(const platform::Socket&) override
    {
        ++asked;
        return user.load();
    }
    std::atomic<platform::PeerUser> user;
    std::atomic<int> asked { 0 };
};

// The cleanup facility as Wine shows a symbolic link made on its Unix side: a path in
// `leads_to` is a plain file to every look at its attributes, but a handle opened on it is
// its target's (the target's final path and size), and a delete through that handle
// removes the target. In a test the path is a plain file standing in for the link (of the
// target's size, as Wine reports it); everything else goes to the system's backend.
// Installs itself for its lifetime.
class WineLinks final : public platform::Cleanup {
public:
    WineLinks() { platform::install_cleanup(this); }
    ~WineLinks() override { platform::install_cleanup(nullptr); }
    WineLinks(const WineLinks&) = delete;
    WineLinks& operator=(const WineLinks&) = delete;

    std::map<std::string, std::string> leads_to;  // stand-in path -> target path (UTF-8)

    std::optional<std::string> resolve(const std::string& path) override;
    std::optional<platform::OwnEntry> own_entry(const std::string& path) override;
    platform::Removal remove_file(const std::string& path, const std::function<bool(const std::string&)>& allowed) override;
    platform::BinContents recycle_bin() override { return m_real.recycle_bin(); }
    void empty_recycle_bin() override { m_real.empty_recycle_bin(); }
    bool enable_privilege(const std::string& name) override { return m_real.enable_privilege(name); }
    std::uint32_t memory_list_command(std::uint32_t command) override { return m_real.memory_list_command(command); }
    int empty_working_sets() override { return m_real.empty_working_sets(); }

private:
    platform::Cleanup& m_real = platform::cleanup();
    // The target when `path` is a stand-in, else `path`.
    const std::string& opened(const std::string& path) const;
};

} // namespace vorlix::test
