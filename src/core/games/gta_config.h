// GTA V's graphics settings (settings.xml of the game, FiveM's copy): finds the files,
// shows what a preset would set, writes one of three presets into the graphics section
// (a saved copy of the file as it was before the first write, then a temporary file and one
// atomic rename; never while the game or a role-play client runs) and puts the saved copies
// back. The game modes and POST /api/cfg/gta/restore use it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/games/gta_settings_text.h"
#include "platform/error.h"

namespace vorlix::gta_config {

// One settings file: `kind` "gta" or "fivem".
struct GtaFile {
    std::string path;
    std::string name;
    std::string kind;
};

// The user's Documents folder: the "Personal" shell folder when it exists, else
// {home}\Documents.
std::string _documents();
// {Documents}\Rockstar Games\GTA*\settings.xml, then %APPDATA%\CitizenFX\gta5_settings.xml.
std::vector<GtaFile> files();

// Process image names (lower case) that count as the game running.
inline constexpr std::array<std::string_view, 9> PROCS = { "gta5.exe", "gta5_enhanced.exe", "playgtav.exe", "ragemp_v.exe",
    "altv.exe", "fivem.exe", "fivem_gtaprocess.exe", "fivem_b2944_gtaprocess.exe", "fivem_b3095_gtaprocess.exe" };
// tasklist's CSV names: any of PROCS as a whole field. False off Windows.
bool running();

// The values every preset sets.
const ValueSet& COMMON_OFF();
// A preset without its TextureQuality, which depends on the video memory.
struct GtaPreset {
    std::string_view id;
    ValueSet values; // COMMON_OFF first, then the preset's own
};
// fps, balance, quality.
const std::vector<GtaPreset>& PRESETS();
// TextureQuality for this much video memory (GB): 2 from 6, 1 from 3.5, else 0.
int _vram_textures(double vram_gb);
// The mode's value set with TextureQuality (quality: one step higher, at most 2); an id
// that is not a preset means balance.
ValueSet preset(std::string_view mode, double vram_gb = 8);

// Elements that describe shows, in order, with their Russian labels and level names.
struct Label {
    std::string_view element;
    std::string_view label;
    std::vector<std::string_view> levels; // names of 0, 1, 2, 3...; empty: shown as a value
};
const std::vector<Label>& LABELS();

// The file's whole text (bytes as they are) and its graphics values; empty map without a
// graphics section. Fails when the file cannot be read.
struct ReadFile {
    std::string text;
    std::map<std::string, std::string> values;
};
Result<ReadFile> read(const std::string& path);

// "{label} — {value}" for each element of LABELS that the mode's set contains.
std::vector<std::string> describe(std::string_view mode, double vram_gb = 8);

// One file of the status: `diff` and `has_backup`, or `error` when it cannot be read.
struct GtaFileStatus {
    GtaFile file;
    int diff = 0;
    bool has_backup = false;
    std::optional<std::string> error;
};
struct GtaStatus {
    bool found = false;
    std::vector<GtaFileStatus> files;
    bool running = false;
};
GtaStatus status(std::string_view mode = "balance", double vram_gb = 8);

inline constexpr std::string_view GTA_CLOSE = "Закрой GTA V / RP-клиент — игра перезапишет настройки при выходе";
inline constexpr std::string_view GTA_NOT_FOUND = "Файл настроек GTA V не найден — запусти игру хотя бы раз";
inline constexpr std::string_view GTA_NO_COPY = "Нет сохранённой копии — программа ещё не меняла настройки GTA";

// The number of changed values and the names of every file found, or a Russian refusal. A
// file that cannot be read, copied or replaced stops the apply with a refusal naming it;
// that file keeps its previous text whole.
struct GtaApplied {
    int changed = 0;
    std::vector<std::string> files;
};
Result<GtaApplied> apply(std::string_view mode, double vram_gb = 8);

// Puts every saved copy back; the copies stay. `count` is the number put back, also when a
// later copy fails: that failure (or that no copy exists) is in `status`, and that file
// keeps its text.
struct GtaRestore {
    int count = 0;
    Status status;
};
GtaRestore restore();

// {path}.vorlix-original.bak
std::string saved_copy(const std::string& path);

// The same operations on the files the caller found.
GtaStatus status_of(const std::vector<GtaFile>& found, std::string_view mode, double vram_gb);
Result<GtaApplied> apply_to(const std::vector<GtaFile>& found, std::string_view mode, double vram_gb);
GtaRestore restore_to(const std::vector<GtaFile>& found);

} // namespace vorlix::gta_config
