#include "core/system.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "common/json_text.h"
#include "core/ps_output.h"
#include "core/walker.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace vorlix::system {

bool IS_WINDOWS()
{
    return platform::host().is_windows();
}

std::string join(std::string_view a, std::string_view b)
{
    if (a.empty())
        return std::string(b);
    std::string out(a);
    char last = out.back();
    if (last != '/' && last != static_cast<char>(fs::path::preferred_separator))
        out += static_cast<char>(fs::path::preferred_separator);
    out += b;
    return out;
}

// ---- data folder ---------------------------------------------------------------------

namespace {

// The old browser-window profile is not carried over. Links inside the old folder are not
// copied: the copy would otherwise reach, or duplicate, whatever they point at.
void copy_tree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_directories(to, ec);
    std::vector<std::pair<fs::path, fs::path>> folders;
    walker::walk(from, {}, [&](const walker::Entry& e) {
        if (e.name == "window")
            return walker::Step::Skip;
        fs::path target = to / e.path.lexically_relative(from);
        if (e.kind == walker::Kind::Folder) {
            std::error_code mk;
            fs::create_directories(target, mk);
            folders.emplace_back(e.path, target);
        } else if (e.kind == walker::Kind::File) {
            (void)platform::files().copy_file(utf8::from_path(e.path), utf8::from_path(target));
        }
        return walker::Step::Next;
    });
    // Deepest first: writing into a folder changes its times.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        (void)platform::files().copy_folder_meta(utf8::from_path(it->first), utf8::from_path(it->second));
    (void)platform::files().copy_folder_meta(utf8::from_path(from), utf8::from_path(to));
}

} // namespace

std::string migrate_data_folder(const std::string& base)
{
    std::string dir = join(base, "Vorlix");
    std::string old = join(base, "Brannik");
    std::error_code ec;
    if (!fs::is_directory(utf8::to_path(dir), ec) && fs::is_directory(utf8::to_path(old), ec))
        copy_tree(utf8::to_path(old), utf8::to_path(dir));
    return dir;
}

const std::string& APP_DIR()
{
    static const std::string dir = [] {
        auto appdata = platform::host().env("APPDATA");
        std::string base = appdata && !appdata->empty() ? *appdata : platform::host().home_dir();
        return migrate_data_folder(base);
    }();
    return dir;
}

std::string BACKUP_FILE()
{
    return join(APP_DIR(), "backup.json");
}

// ---- atomic JSON files ---------------------------------------------------------------

Status write_json(const std::string& path, const nlohmann::ordered_json& data, int indent)
{
    fs::path target = utf8::to_path(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return fail("Не удалось создать папку " + utf8::from_path(target.parent_path()) + ": " + ec.message(),
                ec.value());
    }
    auto& host = platform::host();
    std::string tmp = path + "." + std::to_string(host.process_id()) + "." + std::to_string(host.thread_id()) + ".tmp";
    std::string text = json_text::dump(data, indent, "\r\n");

    if (auto written = platform::files().write_durable(tmp, text); !written)
        return fail("Не удалось записать файл " + path + ": " + written.error().message, written.error().code);
    if (auto replaced = platform::files().replace(tmp, path); !replaced) {
        fs::remove(utf8::to_path(tmp), ec);
        return fail("Не удалось заменить файл " + path + ": " + replaced.error().message, replaced.error().code);
    }
    return {};
}

JsonFileState read_json_object(const std::string& path, nlohmann::ordered_json& out)
{
    fs::path file = utf8::to_path(path);
    std::error_code ec;
    if (!fs::exists(file, ec))
        return JsonFileState::Missing;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        auto parsed = json_text::parse(ss.str());
        if (!parsed.is_discarded() && parsed.is_object()) {
            out = std::move(parsed);
            return JsonFileState::Ok;
        }
        break;  // opened and read, yet no object: damaged, not busy
    }
    (void)platform::files().copy_file(path, path + ".damaged");
    return JsonFileState::Damaged;
}

// ---- elevation -----------------------------------------------------------------------

bool is_admin()
{
    return IS_WINDOWS() && platform::host().is_admin();
}

bool relaunch_as_admin()
{
    return IS_WINDOWS() && platform::host().relaunch_as_admin();
}

bool elevate(const std::function<void()>& exit_after)
{
    if (!IS_WINDOWS())
        return false;
    if (!relaunch_as_admin())
        return false;
    std::thread([exit_after] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (exit_after)
            exit_after();
        else
            platform::host().exit_now(0);
    }).detach();
    return true;
}

// ---- command lines -------------------------------------------------------------------

namespace {

std::chrono::milliseconds to_ms(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    if (seconds > 86400.0 * 365)
        seconds = 86400.0 * 365;
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

} // namespace

RunResult run(std::string_view cmd, double timeout_s)
{
    if (!IS_WINDOWS())
        return { 1, "не Windows" };
    auto comspec = platform::host().env("ComSpec");
    platform::Command command;
    command.program = comspec && !comspec->empty() ? *comspec : "cmd.exe";
    // /s: strip exactly the outer quotes, so the line runs as written whatever it contains;
    // /d: no AutoRun commands from the registry get mixed into our output.
    command.raw_args = "/d /s /c \"" + std::string(cmd) + "\"";
    auto r = platform::processes().capture(command, to_ms(timeout_s));
    using Outcome = platform::Captured::Outcome;
    switch (r.outcome) {
    case Outcome::Exited:
        return { r.exit_code, utf8::from_cp866(r.out + r.err) };
    case Outcome::TimedOut:
        return { 1, "Команда не завершилась за " + std::to_string(to_ms(timeout_s).count() / 1000) + " с и была остановлена" };
    case Outcome::StartFailed:
        break;
    }
    return { 1, "Не удалось запустить команду: " + r.error };
}

RunResult run_args(const std::string& program, const std::vector<std::string>& args, double timeout_s)
{
    if (!IS_WINDOWS())
        return { 1, "не Windows" };
    platform::Command command { program, args, std::nullopt, "" };
    auto r = platform::processes().capture(command, to_ms(timeout_s));
    using Outcome = platform::Captured::Outcome;
    if (r.outcome == Outcome::Exited)
        return { r.exit_code, utf8::from_cp866(r.out + r.err) };
    if (r.outcome == Outcome::TimedOut)
        return { 1, "Команда не завершилась за " + std::to_string(to_ms(timeout_s).count() / 1000) + " с и была остановлена" };
    return { 1, "Не удалось запустить команду: " + r.error };
}

std::string powershell(std::string_view script, double timeout_s)
{
    if (!IS_WINDOWS())
        return "";
    platform::Command command;
    command.program = "powershell";
    command.args = { "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
        "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; " + std::string(script) };
    auto r = platform::processes().capture(command, to_ms(timeout_s));
    if (r.outcome != platform::Captured::Outcome::Exited)
        return "";
    // A UTF-8 console encoding makes some PowerShell versions start redirected output
    // with a byte-order mark, which is no part of what the script wrote.
    std::string out = utf8::drop_invalid(r.out);
    if (out.rfind("\xEF\xBB\xBF", 0) == 0)
        out.erase(0, 3);
    return out;
}

nlohmann::ordered_json ps_json(std::string_view script)
{
    return _ps_json_parse(powershell(std::string(script) + " | ConvertTo-Json -Depth 3 -Compress"));
}

// ---- registry ------------------------------------------------------------------------

namespace {

std::optional<platform::Hive> hive_of(std::string_view name)
{
    if (name == "HKCU")
        return platform::Hive::CurrentUser;
    if (name == "HKLM")
        return platform::Hive::LocalMachine;
    if (name == "HKCR")
        return platform::Hive::ClassesRoot;
    return std::nullopt;
}

} // namespace

RegValue reg_read(std::string_view hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return {};
    auto h = hive_of(hive);
    if (!h)
        return {};
    auto data = platform::registry().read(*h, path, name);
    if (!data)
        return {};
    using T = platform::RegType;
    switch (data->type) {
    case T::Dword:
        return { true, data->number, "dword" };
    case T::Qword:
        return { true, data->number, "qword" };
    case T::Sz:
    case T::ExpandSz:
        return { true, data->text, "sz" };
    case T::MultiSz:
        return { true, data->list, "sz" };
    case T::Binary:
    case T::Other:
        break;
    }
    return { true, Bytes { data->bytes }, "sz" };
}

Status reg_write(std::string_view hive, std::string_view path, std::string_view name, const RegWriteValue& value,
    std::string_view kind)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    auto h = hive_of(hive);
    if (!h)
        return fail("Неизвестный раздел реестра: " + std::string(hive));
    platform::RegData data;
    if (kind == "dword" || kind == "qword") {
        auto n = std::get_if<std::uint64_t>(&value);
        if (!n)
            return fail("Значение " + std::string(name) + " должно быть числом");
        if (kind == "dword" && *n > 0xFFFFFFFFull)
            return fail("Значение " + std::string(name) + " не помещается в DWORD");
        data = kind == "dword" ? platform::RegData::dword(static_cast<std::uint32_t>(*n)) : platform::RegData::qword(*n);
    } else if (kind == "sz") {
        auto s = std::get_if<std::string>(&value);
        if (!s)
            return fail("Значение " + std::string(name) + " должно быть текстом");
        data = platform::RegData::sz(*s);
    } else {
        return fail("Неизвестный тип значения реестра: " + std::string(kind));
    }
    return platform::registry().write(*h, path, name, data);
}

void reg_delete(std::string_view hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return;
    if (auto h = hive_of(hive))
        platform::registry().remove_value(*h, path, name);
}

std::vector<std::string> reg_subkeys(std::string_view hive, std::string_view path)
{
    if (!IS_WINDOWS())
        return {};
    auto h = hive_of(hive);
    return h ? platform::registry().subkeys(*h, path) : std::vector<std::string> {};
}

std::optional<platform::RegData> reg_read_data(std::string_view hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return std::nullopt;
    auto h = hive_of(hive);
    if (!h)
        return std::nullopt;
    return platform::registry().read(*h, path, name);
}

Status reg_write_data(std::string_view hive, std::string_view path, std::string_view name, const platform::RegData& data)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    auto h = hive_of(hive);
    if (!h)
        return fail("Неизвестный раздел реестра: " + std::string(hive));
    return platform::registry().write(*h, path, name, data);
}

nlohmann::ordered_json reg_value_json(const RegPayload& value)
{
    struct Visitor {
        nlohmann::ordered_json operator()(std::monostate) const { return nullptr; }
        nlohmann::ordered_json operator()(std::uint64_t n) const { return n; }
        nlohmann::ordered_json operator()(const std::string& s) const { return s; }
        nlohmann::ordered_json operator()(const std::vector<std::string>& l) const { return l; }
        nlohmann::ordered_json operator()(const Bytes& b) const
        {
            auto out = nlohmann::ordered_json::array();
            for (unsigned char c : b.data)
                out.push_back(static_cast<int>(c));
            return out;
        }
    };
    return std::visit(Visitor {}, value);
}

// ---- GUIDs ---------------------------------------------------------------------------

const std::regex& GUID_RE()
{
    static const std::regex re("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return re;
}

std::optional<std::string> find_guid(std::string_view text)
{
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(text.begin(), text.end(), m, GUID_RE()))
        return m.str();
    return std::nullopt;
}

} // namespace vorlix::system
