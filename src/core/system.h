// The system primitives: the per-user data folder, atomic JSON files, elevation, command
// lines and PowerShell without console windows, and the registry in the 64-bit view.
// Every unit above uses these instead of the platform. None of them fails for expected
// reasons except reg_write and write_json, whose failure text reaches the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace vorlix::system {

// <windows.h> defines the same process-creation flag as a macro with this value.
#ifndef CREATE_NO_WINDOW
inline constexpr unsigned long CREATE_NO_WINDOW = 0x08000000;
#endif

// True on Windows; every platform call is guarded by it.
bool IS_WINDOWS();

// %APPDATA%\Vorlix (or <home>\Vorlix when APPDATA is unset). Fixed on first use, which also
// migrates the older data folder once. The folder itself is not created here.
const std::string& APP_DIR();
std::string BACKUP_FILE();

// Copies the older data folder `<base>\Brannik` to `<base>\Vorlix` when only the older one
// exists: whole tree, times and attributes, every entry named "window" skipped at any depth,
// failures ignored. Returns the new folder's path.
std::string migrate_data_folder(const std::string& base);

// Joins path segments with the native separator.
std::string join(std::string_view a, std::string_view b);

// Writes `data` atomically (temporary file, fsync, one overwrite-rename). indent < 0: one
// line; otherwise indented with CR LF line breaks. On failure the target keeps its content
// and no temporary file is left.
Status write_json(const std::string& path, const nlohmann::ordered_json& data, int indent = -1);

// Reads a state file that the program keeps in APP_DIR. `Missing`: no such file.
// `Unreadable`: the file is there but could not be opened or read within `patience` (another
// program may hold it without read sharing; a virus scanner may hold it for a moment), tried
// again a short time apart; the caller must not replace it. `Damaged`: it was read but is
// not JSON of the expected shape (cut off, ill-formed UTF-8, nested deeper than
// STATE_FILE_DEPTH, larger than STATE_FILE_LIMIT, another type at the top): when it held
// anything but blanks it has been moved aside to <path>.damaged-<local time>, so the next
// save cannot overwrite it; when even that move fails the answer is `Unreadable`.
enum class JsonFileState { Missing, Ok, Damaged, Unreadable };
enum class JsonShape { Object, Array };
inline constexpr std::uintmax_t STATE_FILE_LIMIT = 64 * 1024 * 1024;
inline constexpr int STATE_FILE_DEPTH = 64;
JsonFileState read_state_file(const std::string& path, nlohmann::ordered_json& out, JsonShape shape = JsonShape::Object,
    std::chrono::milliseconds patience = std::chrono::milliseconds(100));

// Moves a damaged state file aside to <path>.damaged-<local time> (never over an earlier
// copy), so the next save cannot overwrite it: for state files that are not JSON (the
// session, a saved game config) and whose owners judge them damaged themselves.
Status keep_aside(const std::string& path);

// Reads a JSON object that the program does not own (config.json beside it): the same
// checks, but a damaged file is left where it is.
JsonFileState read_json_object(const std::string& path, nlohmann::ordered_json& out,
    std::chrono::milliseconds patience = std::chrono::milliseconds(100));

bool is_admin();
bool relaunch_as_admin();

struct RunResult {
    int code = 1;
    std::string output;
    bool operator==(const RunResult&) const = default;
};
// Runs a command line through cmd.exe: no window, no input, standard output then standard
// error, decoded as code page 866. Off Windows: (1, "не Windows"). Failure or time-out: (1, why).
RunResult run(std::string_view cmd, double timeout_s = 60);

// Runs an executable directly, without the command processor, each argument passed as
// itself: for command lines that carry outside text (a folder the user chose), where
// cmd.exe would still expand %VAR% inside quotes. Same results as `run`.
RunResult run_args(const std::string& program, const std::vector<std::string>& args, double timeout_s = 60);

// Runs a PowerShell script with UTF-8 output; its standard output, "" on any failure.
std::string powershell(std::string_view script, double timeout_s = 60);

// The PowerShell pipeline's objects through ConvertTo-Json: always a JSON array.
nlohmann::ordered_json ps_json(std::string_view script);

// Hives and value kinds travel as the platform's enums; only the journal and the replies
// spell them as text ("HKCU", "dword").
using platform::Hive;
using platform::RegType;
inline constexpr Hive HKCU = Hive::CurrentUser;
inline constexpr Hive HKLM = Hive::LocalMachine;
inline constexpr Hive HKCR = Hive::ClassesRoot;

// "HKCU", "HKLM", "HKCR".
std::string_view hive_name(Hive hive);
std::optional<Hive> hive_named(std::string_view name);
// "dword", "qword", "sz" (every other type is reported as "sz").
std::string_view kind_name(RegType kind);
// Only the three kinds that callers pass: "dword", "qword", "sz".
std::optional<RegType> kind_named(std::string_view name);

// Registry values as (exists, value, kind). value: null, an integer (dword, qword), a text
// (sz, and expandable strings unexpanded), a list of texts (multi-strings) or raw bytes.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};
using RegPayload = std::variant<std::monostate, std::uint64_t, std::string, std::vector<std::string>, Bytes>;
struct RegValue {
    bool exists = false;
    RegPayload value;
    std::optional<RegType> kind;  // Dword, Qword or Sz (any other type); nullopt when missing
    bool operator==(const RegValue&) const = default;
};
// What reg_write accepts: an integer for Dword/Qword, a text for Sz.
using RegWriteValue = std::variant<std::uint64_t, std::string>;

// What reg_read reports for data of any type.
RegValue reg_value_of(const platform::RegData& data);
RegValue reg_read(Hive hive, std::string_view path, std::string_view name);
// `kind` is Dword, Qword or Sz.
Status reg_write(Hive hive, std::string_view path, std::string_view name, const RegWriteValue& value,
    RegType kind = RegType::Dword);
void reg_delete(Hive hive, std::string_view path, std::string_view name);
std::vector<std::string> reg_subkeys(Hive hive, std::string_view path);

// The value with its exact registry type, for the journal, which must put back a value of
// another type than DWORD, QWORD or string exactly as it was. Off Windows: nullopt / failure.
std::optional<platform::RegData> reg_read_data(Hive hive, std::string_view path, std::string_view name);
Status reg_write_data(Hive hive, std::string_view path, std::string_view name, const platform::RegData& data);
// The exact type and bytes of a value that reg_read_data cannot give back exactly (see
// platform::Registry::read_odd); nullopt for plain and missing values and off Windows.
std::optional<platform::RegRaw> reg_read_odd(Hive hive, std::string_view path, std::string_view name);
Status reg_write_raw(Hive hive, std::string_view path, std::string_view name, const platform::RegRaw& raw);

// The value as JSON (null, number, text, list of texts, or a list of byte values).
nlohmann::ordered_json reg_value_json(const RegPayload& value);

// A power-scheme GUID anywhere in a text: 8-4-4-4-12 hexadecimal digits, either case.
const std::regex& GUID_RE();
std::optional<std::string> find_guid(std::string_view text);

// The operation behind POST /api/elevate: on Windows relaunch elevated, and when that was
// accepted end this process 1.5 s later with exit code 0. Off Windows false without a call.
// `exit_after` is replaced in tests; by default it ends the process at once.
bool elevate(const std::function<void()>& exit_after = {});

} // namespace vorlix::system
