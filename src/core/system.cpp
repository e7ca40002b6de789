#include "core/system.h"

#include <algorithm>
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
#include "platform/localtime.h"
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

namespace {

// How deep arrays and objects nest, strings skipped. The parser itself does not recurse, but
// writing such a value back and destroying it do, so a file nested past any the program
// writes is damaged rather than a stack overflow later.
int nesting_depth(std::string_view text)
{
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

enum class Aside { Keep, Leave };

JsonFileState read_json_file(const std::string& path, nlohmann::ordered_json& out, JsonShape shape,
    std::chrono::milliseconds patience, Aside aside)
{
    fs::path file = utf8::to_path(path);
    std::error_code ec;
    if (!fs::exists(file, ec))
        return JsonFileState::Missing;
    auto give_up = std::chrono::steady_clock::now() + patience;
    bool held_data = true;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::uintmax_t size = fs::file_size(file, ec);
        if (!ec && size > STATE_FILE_LIMIT)
            break; // no state file grows this large: damaged, and not worth the memory
        std::ifstream in(file, std::ios::binary);
        std::ostringstream ss;
        if (in)
            ss << in.rdbuf();
        if (in && !in.bad()) {
            std::string text = ss.str();
            held_data = text.find_first_not_of(" \t\r\n") != std::string::npos;
            if (nesting_depth(text) <= STATE_FILE_DEPTH) {
                auto parsed = json_text::parse(text);
                bool right = shape == JsonShape::Object ? parsed.is_object() : parsed.is_array();
                if (!parsed.is_discarded() && right) {
                    out = std::move(parsed);
                    return JsonFileState::Ok;
                }
            }
            break; // opened and read, yet not what was written: damaged, not busy
        }
        if (std::chrono::steady_clock::now() >= give_up)
            return JsonFileState::Unreadable;
    }
    if (aside == Aside::Leave || !held_data)
        return JsonFileState::Damaged;
    return keep_aside(path) ? JsonFileState::Damaged : JsonFileState::Unreadable;
}

} // namespace

Status keep_aside(const std::string& path)
{
    // Moved, not copied: the original name is then free for the next save, and a file read
    // at every start is not copied again at every start.
    std::error_code ec;
    std::string stem = path + ".damaged-" + platform::local_time("%Y%m%d-%H%M%S");
    std::string target = stem;
    for (int n = 2; fs::exists(utf8::to_path(target), ec) && n < 100; ++n)
        target = stem + "-" + std::to_string(n);
    return platform::files().replace(path, target);
}

JsonFileState read_state_file(const std::string& path, nlohmann::ordered_json& out, JsonShape shape,
    std::chrono::milliseconds patience)
{
    return read_json_file(path, out, shape, patience, Aside::Keep);
}

JsonFileState read_json_object(const std::string& path, nlohmann::ordered_json& out, std::chrono::milliseconds patience)
{
    return read_json_file(path, out, JsonShape::Object, patience, Aside::Leave);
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

std::string_view hive_name(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return "HKCU";
    case Hive::LocalMachine:
        return "HKLM";
    case Hive::ClassesRoot:
        break;
    }
    return "HKCR";
}

std::optional<Hive> hive_named(std::string_view name)
{
    for (Hive h : { HKCU, HKLM, HKCR })
        if (name == hive_name(h))
            return h;
    return std::nullopt;
}

std::string_view kind_name(RegType kind)
{
    switch (kind) {
    case RegType::Dword:
        return "dword";
    case RegType::Qword:
        return "qword";
    default:
        return "sz";
    }
}

std::optional<RegType> kind_named(std::string_view name)
{
    for (RegType k : { RegType::Dword, RegType::Qword, RegType::Sz })
        if (name == kind_name(k))
            return k;
    return std::nullopt;
}

RegValue reg_value_of(const platform::RegData& data)
{
    switch (data.type) {
    case RegType::Dword:
    case RegType::Qword:
        return { true, data.number, data.type };
    case RegType::Sz:
    case RegType::ExpandSz:
        return { true, data.text, RegType::Sz };
    case RegType::MultiSz:
        return { true, data.list, RegType::Sz };
    case RegType::Binary:
    case RegType::Other:
        break;
    }
    return { true, Bytes { data.bytes }, RegType::Sz };
}

RegValue reg_read(Hive hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return {};
    auto data = platform::registry().read(hive, path, name);
    return data ? reg_value_of(*data) : RegValue {};
}

Status reg_write(Hive hive, std::string_view path, std::string_view name, const RegWriteValue& value, RegType kind)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    platform::RegData data;
    if (kind == RegType::Dword || kind == RegType::Qword) {
        auto n = std::get_if<std::uint64_t>(&value);
        if (!n)
            return fail("Значение " + std::string(name) + " должно быть числом");
        if (kind == RegType::Dword && *n > 0xFFFFFFFFull)
            return fail("Значение " + std::string(name) + " не помещается в DWORD");
        data = kind == RegType::Dword ? platform::RegData::dword(static_cast<std::uint32_t>(*n)) : platform::RegData::qword(*n);
    } else if (kind == RegType::Sz) {
        auto s = std::get_if<std::string>(&value);
        if (!s)
            return fail("Значение " + std::string(name) + " должно быть текстом");
        data = platform::RegData::sz(*s);
    } else {
        return fail("Неизвестный тип значения реестра для " + std::string(name));
    }
    return platform::registry().write(hive, path, name, data);
}

void reg_delete(Hive hive, std::string_view path, std::string_view name)
{
    if (IS_WINDOWS())
        platform::registry().remove_value(hive, path, name);
}

std::vector<std::string> reg_subkeys(Hive hive, std::string_view path)
{
    if (!IS_WINDOWS())
        return {};
    return platform::registry().subkeys(hive, path);
}

std::optional<platform::RegData> reg_read_data(Hive hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return std::nullopt;
    return platform::registry().read(hive, path, name);
}

Status reg_write_data(Hive hive, std::string_view path, std::string_view name, const platform::RegData& data)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    return platform::registry().write(hive, path, name, data);
}

std::optional<platform::RegRaw> reg_read_odd(Hive hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return std::nullopt;
    return platform::registry().read_odd(hive, path, name);
}

Status reg_write_raw(Hive hive, std::string_view path, std::string_view name, const platform::RegRaw& raw)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    return platform::registry().write_raw(hive, path, name, raw);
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
