#include "support/fake_platform.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/utf8.h"

namespace vorlix::test {

namespace {

std::string normalise_path(std::string_view path)
{
    std::string out;
    for (char c : path) {
        if (c == '/')
            c = '\\';
        if (c == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string lower(std::string_view s)
{
    return utf8::ascii_lower(s);
}

// Adds a name unless the list holds it in any letter case: both registry views may hold it.
void add_once(std::vector<std::string>& names, const std::string& name)
{
    std::string key = lower(name);
    if (std::none_of(names.begin(), names.end(), [&](const std::string& s) { return lower(s) == key; }))
        names.push_back(name);
}

} // namespace

FakePlatform::FakePlatform()
{
    m_previous = platform::current();
    platform::install({ this, this, this, this, this, this });
}

FakePlatform::~FakePlatform()
{
    platform::install(m_previous);
}

bool FakePlatform::relaunch_as_admin()
{
    ++relaunches;
    return relaunch_accepted;
}

std::optional<std::string> FakePlatform::env(std::string_view name)
{
    for (const auto& [k, v] : environment)
        if (lower(k) == lower(name))
            return v;
    return std::nullopt;
}

std::string FakePlatform::home_dir()
{
    return env("USERPROFILE").value_or("");
}

unsigned long FakePlatform::process_id()
{
    return platform::system_backends().host->process_id();
}

unsigned long FakePlatform::thread_id()
{
    return platform::system_backends().host->thread_id();
}

void FakePlatform::exit_now(int code)
{
    throw std::runtime_error("exit_now(" + std::to_string(code) + ") called in a test");
}

// ---- registry ------------------------------------------------------------------------

std::vector<FakePlatform::KeyId> FakePlatform::read_ids(platform::Hive hive, std::string_view path) const
{
    std::string p = lower(normalise_path(path));
    if (hive == platform::Hive::ClassesRoot) {
        std::string suffix = p.empty() ? "" : "\\" + p;
        return { { 0, "software\\classes" + suffix }, { 1, "software\\classes" + suffix } };
    }
    return { { hive == platform::Hive::CurrentUser ? 0 : 1, p } };
}

FakePlatform::KeyId FakePlatform::write_id(platform::Hive hive, std::string_view path) const
{
    auto ids = read_ids(hive, path);
    return ids.back();
}

FakePlatform::Key& FakePlatform::make_key(const KeyId& id, std::string_view display_path)
{
    auto it = m_keys.find(id);
    if (it != m_keys.end())
        return it->second;
    // Create every missing ancestor and link each into its parent's subkey order.
    std::string path = id.second;
    std::string shown = normalise_path(display_path);
    if (id.second.rfind("software\\classes", 0) == 0 && lower(shown).rfind("software\\classes", 0) != 0)
        shown = "Software\\Classes" + (shown.empty() ? "" : "\\" + shown);
    size_t cut = path.rfind('\\');
    if (!path.empty()) {
        std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
        std::string shown_parent = cut == std::string::npos ? "" : shown.substr(0, shown.rfind('\\'));
        Key& p = make_key({ id.first, parent }, shown_parent);
        std::string child = cut == std::string::npos ? path : path.substr(cut + 1);
        p.subkey_order.push_back(child);
    }
    Key& k = m_keys[id];
    size_t shown_cut = shown.rfind('\\');
    k.name = shown_cut == std::string::npos ? shown : shown.substr(shown_cut + 1);
    return k;
}

void FakePlatform::set(platform::Hive hive, const std::string& path, const std::string& name, platform::RegData data)
{
    std::lock_guard lock(m_mutex);
    m_raw.erase({ write_id(hive, path), lower(name) });
    Key& k = make_key(write_id(hive, path), path);
    for (auto& [n, d] : k.values)
        if (lower(n) == lower(name)) {
            d = std::move(data);
            return;
        }
    k.values.emplace_back(name, std::move(data));
}

void FakePlatform::set_raw(platform::Hive hive, const std::string& path, const std::string& name, platform::RegRaw raw)
{
    std::lock_guard lock(m_mutex);
    set(hive, path, name, { platform::RegType::Other, 0, {}, {}, raw.bytes });
    m_raw[{ write_id(hive, path), lower(name) }] = std::move(raw);
}

std::optional<platform::RegRaw> FakePlatform::read_odd(platform::Hive hive, std::string_view path, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_raw.find({ write_id(hive, path), lower(name) });
    if (it == m_raw.end())
        return std::nullopt;
    return it->second;
}

Status FakePlatform::write_raw(platform::Hive hive, std::string_view path, std::string_view name, const platform::RegRaw& raw)
{
    std::lock_guard lock(m_mutex);
    if (deny_write && deny_write(hive, normalise_path(path)))
        return fail("Отказано в доступе.", 5);
    set_raw(hive, std::string(path), std::string(name), raw);
    return {};
}

bool FakePlatform::has_key(platform::Hive hive, const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& id : read_ids(hive, path))
        if (m_keys.count(id))
            return true;
    return false;
}

std::optional<platform::RegData> FakePlatform::read(platform::Hive hive, std::string_view path, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    for (const auto& id : read_ids(hive, path)) {
        auto it = m_keys.find(id);
        if (it == m_keys.end())
            continue;
        for (const auto& [n, d] : it->second.values)
            if (lower(n) == lower(name))
                return d;
    }
    return std::nullopt;
}

Status FakePlatform::write(platform::Hive hive, std::string_view path, std::string_view name, const platform::RegData& data)
{
    std::lock_guard lock(m_mutex);
    if (deny_write && deny_write(hive, normalise_path(path)))
        return fail("Отказано в доступе.", 5);
    set(hive, std::string(path), std::string(name), data);
    return {};
}

void FakePlatform::remove_value(platform::Hive hive, std::string_view path, std::string_view name)
{
    std::lock_guard lock(m_mutex);
    if (deny_write && deny_write(hive, normalise_path(path)))
        return;
    m_raw.erase({ write_id(hive, path), lower(name) });
    auto it = m_keys.find(write_id(hive, path));
    if (it == m_keys.end())
        return;
    auto& values = it->second.values;
    values.erase(std::remove_if(values.begin(), values.end(), [&](const auto& v) { return lower(v.first) == lower(name); }),
        values.end());
}

std::vector<std::string> FakePlatform::subkeys(platform::Hive hive, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& id : read_ids(hive, path)) {
        auto it = m_keys.find(id);
        if (it == m_keys.end())
            continue;
        for (const auto& child : it->second.subkey_order) {
            std::string child_path = id.second.empty() ? child : id.second + "\\" + child;
            add_once(out, m_keys.at({ id.first, child_path }).name);
        }
    }
    return out;
}

std::vector<std::string> FakePlatform::value_names(platform::Hive hive, std::string_view path)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& id : read_ids(hive, path)) {
        auto it = m_keys.find(id);
        if (it == m_keys.end())
            continue;
        for (const auto& [n, d] : it->second.values)
            add_once(out, n);
    }
    return out;
}

// ---- processes -----------------------------------------------------------------------

std::string FakePlatform::joined(const platform::Command& cmd)
{
    std::string s = cmd.program;
    if (cmd.raw_args) {
        s += " " + *cmd.raw_args;
    } else {
        for (const auto& a : cmd.args)
            s += " " + a;
    }
    return s;
}

void FakePlatform::on_command(std::string contains, int exit_code, std::string out, std::string err)
{
    platform::Captured c;
    c.outcome = platform::Captured::Outcome::Exited;
    c.exit_code = exit_code;
    c.out = std::move(out);
    c.err = std::move(err);
    rules.push_back({ std::move(contains), std::move(c) });
}

platform::Captured FakePlatform::exited(int code, std::string out)
{
    platform::Captured c;
    c.outcome = platform::Captured::Outcome::Exited;
    c.exit_code = code;
    c.out = std::move(out);
    return c;
}

void FakePlatform::on_timeout(std::string contains)
{
    platform::Captured c;
    c.outcome = platform::Captured::Outcome::TimedOut;
    rules.push_back({ std::move(contains), std::move(c) });
}

void FakePlatform::on_start_failure(std::string contains)
{
    platform::Captured c;
    c.outcome = platform::Captured::Outcome::StartFailed;
    c.error = "Не удается найти указанный файл.";
    rules.push_back({ std::move(contains), std::move(c) });
}

void FakePlatform::on_powershell(std::string contains, std::string out)
{
    platform::Captured c;
    c.outcome = platform::Captured::Outcome::Exited;
    c.exit_code = 0;
    c.out = std::move(out);
    rules.push_back({ std::move(contains), std::move(c), true });
}

std::vector<std::string> FakePlatform::powershell_scripts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& c : commands)
        if (c.program == "powershell" && !c.args.empty())
            out.push_back(c.args.back());
    return out;
}

platform::Captured FakePlatform::capture(const platform::Command& cmd, std::chrono::milliseconds)
{
    std::lock_guard lock(m_mutex);
    commands.push_back(cmd);
    if (script)
        if (auto answer = script(cmd))
            return *answer;
    std::string text = joined(cmd);
    for (const auto& r : rules) {
        if (r.script_only) {
            if (cmd.program == "powershell" && !cmd.args.empty() && cmd.args.back().find(r.contains) != std::string::npos)
                return r.answer;
            continue;
        }
        if (text.find(r.contains) != std::string::npos)
            return r.answer;
    }
    platform::Captured c;
    c.outcome = platform::Captured::Outcome::Exited;
    c.exit_code = 0;
    return c;
}

namespace {

class FakeChild final : public platform::Child {
public:
    bool running() override { return m_running; }
    void terminate() override { m_running = false; }
    unsigned long pid() const override { return 4242; }

private:
    bool m_running = true;
};

} // namespace

std::unique_ptr<platform::Child> FakePlatform::start(const platform::Command& cmd)
{
    std::lock_guard lock(m_mutex);
    commands.push_back(cmd);
    return std::make_unique<FakeChild>();
}

std::optional<std::string> FakePlatform::find_on_path(const std::string& name)
{
    if (std::find(on_path.begin(), on_path.end(), name) != on_path.end())
        return "/fake/bin/" + name;
    return std::nullopt;
}

// ---- shell and files -----------------------------------------------------------------

std::string FakePlatform::real_spelling(const std::string& path)
{
    auto it = spellings.find(utf8::lower(path));
    return windows && it != spellings.end() ? it->second : path;
}

bool FakePlatform::open(const std::string& target)
{
    std::lock_guard lock(m_mutex);
    opened.push_back(target);
    return open_result;
}

Status FakePlatform::write_durable(const std::string& path, std::string_view bytes)
{
    if (fail_writes)
        return fail("Диск переполнен.", 112);
    return platform::system_backends().files->write_durable(path, bytes);
}

Status FakePlatform::replace(const std::string& source, const std::string& target)
{
    if (fail_replace)
        return fail("Процесс не может получить доступ к файлу, так как этот файл занят другим процессом.", 32);
    return platform::system_backends().files->replace(source, target);
}

Status FakePlatform::copy_file(const std::string& from, const std::string& to)
{
    return platform::system_backends().files->copy_file(from, to);
}

Status FakePlatform::copy_folder_meta(const std::string& from, const std::string& to)
{
    return platform::system_backends().files->copy_folder_meta(from, to);
}

// ---- system information --------------------------------------------------------------

std::optional<platform::CpuTimes> FakePlatform::cpu_times()
{
    std::lock_guard lock(m_mutex);
    return times;
}

std::optional<platform::MemoryStatus> FakePlatform::memory()
{
    std::lock_guard lock(m_mutex);
    return memory_status;
}

std::optional<platform::DiskSpace> FakePlatform::disk_space(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto it = volumes.find(path);
    if (it == volumes.end())
        return std::nullopt;
    return it->second;
}

const std::string& WineLinks::opened(const std::string& path) const
{
    auto it = leads_to.find(path);
    return it == leads_to.end() ? path : it->second;
}

std::optional<std::string> WineLinks::resolve(const std::string& path)
{
    return m_real.resolve(opened(path));
}

std::optional<platform::OwnEntry> WineLinks::own_entry(const std::string& path)
{
    return m_real.own_entry(opened(path));
}

platform::Removal WineLinks::remove_file(const std::string& path, const std::function<bool(const std::string&)>& allowed)
{
    // A stand-in's handle is the target's: its final path is what `allowed` sees, and the
    // target is what goes.
    return m_real.remove_file(opened(path), allowed);
}

} // namespace vorlix::test
