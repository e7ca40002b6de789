// NVIDIA Control Panel 3D settings from the program: a session on the driver's settings
// database (DRS) through NVAPI, and the service that shows, applies and puts back a fixed
// set of settings, globally or for one game. Every session runs in a worker child of the
// program (`isolated`): a driver library that hangs or crashes takes only the child along.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/drivers/gpu_vendor.h"

namespace vorlix::nvidia {

// ---- the DRS session -----------------------------------------------------------------

// A failure of the driver session, with its text for the user.
struct NvError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::int32_t OK = 0;
inline constexpr std::int32_t SETTING_NOT_FOUND = -160;
inline constexpr std::int32_t PROFILE_NOT_FOUND = -163;
inline constexpr std::int32_t EXE_NOT_FOUND = -166;
inline constexpr std::int32_t INVALID_USER_PRIVILEGE = -137;

// NVAPI's DRS records, packed to 4 bytes as the driver lays them out.
inline constexpr std::size_t UNICODE_LEN = 2048;
using NvUnicode = std::uint16_t[UNICODE_LEN];

#pragma pack(push, 4)
struct SETTING {
    std::uint32_t version;
    NvUnicode settingName;
    std::uint32_t settingId;
    std::uint32_t settingType;
    std::uint32_t settingLocation;
    std::uint32_t isCurrentPredefined;
    std::uint32_t isPredefinedValid;
    std::uint8_t predefined[4100];
    std::uint8_t current[4100];
};
struct APPLICATION {
    std::uint32_t version;
    std::uint32_t isPredefined;
    NvUnicode appName;
    NvUnicode userFriendlyName;
    NvUnicode launcher;
    NvUnicode fileInFolder;
    std::uint32_t flags;
    NvUnicode commandLine;
};
struct PROFILE {
    std::uint32_t version;
    NvUnicode profileName;
    std::uint32_t gpuSupport;
    std::uint32_t isPredefined;
    std::uint32_t numOfApps;
    std::uint32_t numOfSettings;
};
#pragma pack(pop)

constexpr std::uint32_t version_word(std::size_t size, std::uint32_t version)
{
    return static_cast<std::uint32_t>(size) | (version << 16);
}
inline constexpr std::uint32_t SETTING_VER = version_word(sizeof(SETTING), 1);
inline constexpr std::uint32_t APPLICATION_VER = version_word(sizeof(APPLICATION), 4);
inline constexpr std::uint32_t PROFILE_VER = version_word(sizeof(PROFILE), 1);
// The driver checks these words: any other layout is refused or, worse, misread.
static_assert(sizeof(SETTING) == 12320 && SETTING_VER == 0x00013020);
static_assert(sizeof(APPLICATION) == 20492 && APPLICATION_VER == 0x0004500C);
static_assert(sizeof(PROFILE) == 4116 && PROFILE_VER == 0x00011014);

// `n` UTF-16 units, all zero, holding the first n - 1 characters of `text` one unit per
// character (its code value): always terminated, longer text cut.
std::vector<std::uint16_t> _wstr(std::string_view text, std::size_t n = UNICODE_LEN);

struct FnId {
    const char* name;
    std::uint32_t id;
};
// The driver functions by the program's names and their published interface ids, in the
// order they are looked up.
extern const FnId FN[13];

// nvapi_QueryInterface: an interface id to the function's address.
using QueryInterface = void* (*)(std::uint32_t);

using Handle = void*;

class NvAPI {
public:
    // Opens a session on nvapi64.dll, with the driver's settings loaded.
    NvAPI();
    // The same on another entry point (a fake driver in tests).
    explicit NvAPI(QueryInterface query);
    ~NvAPI();
    NvAPI(const NvAPI&) = delete;
    NvAPI& operator=(const NvAPI&) = delete;

    Handle base();
    // The profile of an executable; created as "Vorlix - {exe}" with the lower-cased name as
    // its application when the driver knows none and `create` holds, else nullopt.
    std::optional<Handle> profile_for_exe(const std::string& exe, bool create = true);
    // (value, set by the user); (nullopt, false) when the profile does not hold it.
    std::pair<std::optional<std::uint32_t>, bool> get(Handle profile, std::uint32_t id);
    void set(Handle profile, std::uint32_t id, std::uint64_t value);
    void restore(Handle profile, std::uint32_t id);
    void save();
    // Ends the session; never fails.
    void close();

private:
    void open(QueryInterface query);
    template<typename... Args>
    std::int32_t _call(const char* key, std::initializer_list<std::int32_t> accepted, Args... args);
    std::map<std::string, void*> m_fn;
    Handle m_session = nullptr;
    bool m_open = false;
};

// ---- the settings service ------------------------------------------------------------

inline constexpr std::uint32_t PSTATE = 0x1057EB71;
inline constexpr std::uint32_t PRERENDER = 0x007BA09E;
inline constexpr std::uint32_t VSYNC = 0x00A879CF;
inline constexpr std::uint32_t TEXQ = 0x00CE2691;
inline constexpr std::uint32_t SHADERCACHE = 0x00AC8497;
inline constexpr std::uint32_t FRL = 0x10835002;
inline constexpr std::uint32_t ULL_CPL = 0x0005F543;
inline constexpr std::uint32_t ULL_ON = 0x10835000;
inline constexpr std::uint32_t ANISO_SEL = 0x10D2BB16;
inline constexpr std::uint32_t ANISO_LVL = 0x101E61A9;
inline constexpr std::uint32_t FXAA = 0x1074C972;
inline constexpr std::uint32_t TRIPLE = 0x20FDD1F9;
inline constexpr std::uint32_t REFRESH = 0x0064B541;
inline constexpr std::uint32_t OGL_THREAD = 0x20C1221E;
inline constexpr std::uint32_t PRESENT = 0x20D690F8;
inline constexpr std::uint32_t VRR = 0x1194F158;

// Ids a driver may not know: failing to write one skips it, an unreadable one is left out
// when the current variant is worked out.
bool is_optional(std::uint32_t id);

struct Variant {
    const char* label;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> values;  // empty: the driver's default
    bool driver_default = false;                                  // a variant without values
};
struct Option {
    const char* key;
    const char* title;
    const char* desc;
    std::vector<Variant> variants;
    bool custom = false;  // "fpslimit": a free number besides the variant
};
extern const std::vector<Option> OPTIONS;
const Option* option(std::string_view key);

struct Preset {
    const char* key;
    const char* title;
    const char* icon;
    const char* desc;
    std::vector<std::pair<const char*, int>> set;  // option key to variant index
};
extern const std::vector<Preset> PRESETS;
const Preset* preset(std::string_view key);

// The current variant of an option from the values read by id.
std::optional<int> _which(std::string_view key, const std::map<std::uint32_t, std::optional<std::uint32_t>>& values);

// nvidia_backup.json in the data folder.
std::string BACKUP();
nlohmann::ordered_json _load_backup();
void _save_backup(const nlohmann::ordered_json& backup);

// The file name of an executable path (after the last folder separator).
std::string exe_name(std::string_view exe);

// The operations below open their own session on `query` (nullptr: nvapi64.dll) and close
// it in every case; driver failures are thrown as NvError.
nlohmann::ordered_json status(const std::string& exe, QueryInterface query = nullptr);
nlohmann::ordered_json apply(const nlohmann::ordered_json& changes, const std::string& exe, QueryInterface query = nullptr);
nlohmann::ordered_json restore_all(QueryInterface query = nullptr);
std::pair<bool, std::string> available(QueryInterface query = nullptr);

// The NVIDIA App's executable, in two spellings.
extern const char* const APP_PATHS[2];
inline constexpr const char* APP_URL = "https://www.nvidia.com/ru-ru/software/nvidia-app/";
gpu_vendor::DriverRecord driver_info();
using Starter = std::function<bool(const std::string& target)>;
bool open_app(const Starter& start);

// The worker child's side: runs `operation` with `args` and answers {"result"} or {"error"}.
nlohmann::ordered_json _worker(const std::string& operation, const nlohmann::ordered_json& args,
    QueryInterface query = nullptr);
// Runs one operation in a worker child of `exe` (the program's own executable by default)
// and waits at most `limit_s`; one operation at a time.
nlohmann::ordered_json isolated(const std::string& operation, const nlohmann::ordered_json& args, double limit_s = 25,
    const std::string& exe = "");
inline constexpr const char* WORKER_JOB = "nvidia";

} // namespace vorlix::nvidia
