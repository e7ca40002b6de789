// Counter-Strike 2's graphics config: finds cs2_video.txt in Steam's userdata, compares it
// with one of the value sets, writes that set (dated backup first, then a temporary file and
// one atomic rename; never while CS2 runs) and puts the oldest backup back. Only the
// twelve managed values ever change; the game modes and the /api/cfg/cs2 routes use it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/games/cs2_video_text.h"
#include "platform/error.h"

namespace vorlix::game_configs {

// A value's Russian name as the comparison shows it.
struct ValueName {
    int value = 0;
    std::string_view name;
};
// One managed key with its pro value, label and value names (a value without a name is
// shown raw).
struct Cs2Key {
    std::string_view key;
    int pro = 0;
    std::string_view label;
    std::span<const ValueName> names;
};

namespace detail {
inline constexpr ValueName LOW_MID_HIGH_N[] = { { 0, "Низкое" }, { 1, "Среднее" }, { 2, "Высокое" } };
inline constexpr ValueName SUN_ALL[] = { { 0, "Только солнце" }, { 1, "Все" } };
inline constexpr ValueName LOW_MID_HIGH_F[] = { { 0, "Низкая" }, { 1, "Средняя" }, { 2, "Высокая" } };
inline constexpr ValueName LOW_HIGH_F[] = { { 0, "Низкая" }, { 1, "Высокая" } };
inline constexpr ValueName PARTICLES[] = { { 0, "Низкая" }, { 1, "Средняя" }, { 2, "Высокая" }, { 3, "Очень высокая" } };
inline constexpr ValueName AO[] = { { 0, "Выкл." }, { 1, "Среднее" }, { 2, "Высокое" } };
inline constexpr ValueName MSAA[] = { { 0, "Нет" }, { 2, "2x" }, { 4, "4x" }, { 8, "8x" } };
inline constexpr ValueName OFF_ON[] = { { 0, "Выкл." }, { 1, "Вкл." } };
inline constexpr ValueName FILTERING[]
    = { { 0, "Билинейная" }, { 1, "Трилинейная" }, { 2, "Аниз. 2x" }, { 3, "Аниз. 4x" }, { 4, "Аниз. 8x" }, { 5, "Аниз. 16x" } };
inline constexpr ValueName OFF[] = { { 0, "Выкл." } };
inline constexpr ValueName REFLEX[] = { { 0, "Выкл." }, { 1, "Вкл." }, { 2, "Вкл. + Boost" } };
} // namespace detail

inline constexpr std::size_t CS2_KEYS = 12;
// The managed keys in the order of every list that shows them.
inline constexpr std::array<Cs2Key, CS2_KEYS> CS2_PRO = { {
    { "videocfg_shadow_quality", 2, "Качество теней", detail::LOW_MID_HIGH_N },
    { "videocfg_dynamic_shadows", 1, "Динамические тени", detail::SUN_ALL },
    { "videocfg_texture_detail", 0, "Детализация текстур", detail::LOW_MID_HIGH_F },
    { "shaderquality", 0, "Детализация шейдеров", detail::LOW_HIGH_F },
    { "videocfg_particle_detail", 0, "Детализация частиц", detail::PARTICLES },
    { "videocfg_ao_detail", 0, "Ambient Occlusion", detail::AO },
    { "msaa_samples", 8, "Сглаживание MSAA", detail::MSAA },
    { "r_csgo_cmaa_enable", 0, "CMAA", detail::OFF_ON },
    { "r_texturefilteringquality", 0, "Фильтрация текстур", detail::FILTERING },
    { "videocfg_fsr_detail", 0, "FSR", detail::OFF },
    { "mat_vsync", 0, "V-Sync", detail::OFF_ON },
    { "r_low_latency", 1, "NVIDIA Reflex", detail::REFLEX },
} };

// A value set that can be written: one value per key of CS2_PRO, in that order.
struct Cs2Mode {
    std::string_view id;
    std::array<int, CS2_KEYS> values;
};
inline constexpr std::array<Cs2Mode, 4> CS2_MODES = { {
    { "pro", { 2, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1 } },
    { "fps", { 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 } },
    { "rec", { 1, 1, 1, 0, 1, 0, 4, 0, 2, 0, 0, 1 } },
    { "quality", { 2, 1, 2, 1, 3, 2, 8, 0, 5, 0, 0, 1 } },
} };
// The mode's value set; any id that is not in CS2_MODES means pro.
const Cs2Mode& cs2_mode(std::string_view id);
// The set as (key, value) pairs in CS2_PRO order, as the rewriter takes it.
std::array<VideoValue, CS2_KEYS> cs2_target(const Cs2Mode& mode);

// {root}\userdata\*\730\local\cfg\cs2_video.txt with the latest modification time; nullopt
// when there is no Steam root or no such file.
std::optional<std::string> cs2_video_file();
// tasklist filtered to cs2.exe; false off Windows.
bool cs2_running();
// The frame-rate factor of width×height against 1920×1080: a CPU-bound share `cpu_weight`
// does not scale with the pixel count.
double _fps_factor(double width, double height, double cpu_weight = 0.75);

// The refusals, as the user reads them.
inline constexpr std::string_view CS2_NOT_FOUND = "Конфиг CS2 не найден — запусти игру хотя бы раз";
inline constexpr std::string_view CS2_CLOSE_TO_APPLY = "Закрой CS2 — иначе игра перезапишет настройки при выходе";
inline constexpr std::string_view CS2_BAD_FORMAT = "Неожиданный формат файла — ничего не изменено";
inline constexpr std::string_view CS2_NO_BACKUP = "Резервной копии нет";
inline constexpr std::string_view CS2_CLOSE_TO_RESTORE = "Закрой CS2 перед восстановлением";

// One row of the comparison: the current value against the mode's.
struct Cs2Change {
    std::string key;
    std::string label;
    std::string old_value; // the value's name, else the raw value, else "—" when absent
    std::string new_value; // the mode's value's name, else raw
    bool same = false; // the raw current value equals the mode's
};
struct Cs2Status {
    bool found = false; // false: no config, every other member is empty
    std::string path;
    bool running = false;
    std::string res; // "{w}×{h}" (U+00D7), "" when the width is 0
    std::string aspect; // "4:3", "16:9", "16:10" or ""
    bool fullscreen = false;
    std::optional<int> fps_vs_1080; // percent against 1920×1080; none when w or h is 0
    std::vector<Cs2Change> changes; // one per key of CS2_PRO, in that order
    bool has_backup = false;
};
// The config against `mode`. Fails when the config cannot be read or its width or height
// is not a whole number.
Result<Cs2Status> cs2_status(std::string_view mode = "pro");

// A write answers the number of keys written (12), a restore nothing; a refusal carries the
// Russian text. A file that could not be read, backed up or replaced is a refusal too, and
// the config then keeps its previous text whole.
Result<int> cs2_apply(std::string_view mode = "pro");
// Copies the oldest backup back over the config; backups are never deleted.
Status cs2_restore();

// The backups beside `config`, oldest first ({config}.vorlix-{stamp}.bak, sorted by name).
std::vector<std::string> cs2_backups(const std::string& config);
// The name of the next backup for a write at local time `stamp` (YYYYMMDD-HHMMSS): a write
// within the same second as an earlier one gets a suffix, so that names never repeat and
// their order stays the order of writing.
std::string _backup_name(const std::string& config, std::string_view stamp, const std::vector<std::string>& existing);

// The same operations on a config the caller found (nullopt: none).
Result<Cs2Status> cs2_status_of(const std::optional<std::string>& config, std::string_view mode);
Result<int> cs2_apply_to(const std::optional<std::string>& config, std::string_view mode);
Status cs2_restore_to(const std::optional<std::string>& config);

} // namespace vorlix::game_configs
