#include "core/games/gta_config.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/games/config_file.h"
#include "core/base/data_folder.h"
#include "core/base/elevation.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/base/walker.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace vorlix::gta_config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SHELL_FOLDERS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::string_view GTA_NAME = "GTA V (и RP-проекты на ней: Majestic, GTA5RP, alt:V)";

bool is_dir(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(utf8::to_path(path), ec);
}

} // namespace

std::string _documents()
{
    auto v = system::reg_read(system::HKCU, SHELL_FOLDERS, "Personal");
    if (auto text = std::get_if<std::string>(&v.value); v.exists && text && is_dir(*text))
        return *text;
    return system::join(platform::host().home_dir(), "Documents");
}

std::vector<GtaFile> files()
{
    std::vector<GtaFile> out;
    fs::path rockstar = utf8::to_path(_documents()) / "Rockstar Games";
    std::vector<std::string> found;
    walker::Options opt;
    opt.max_depth = 0;
    walker::walk(rockstar, opt, [&](const walker::Entry& e) {
        if (e.kind == walker::Kind::Folder && utf8::ascii_lower(e.name).starts_with("gta")
            && config_file::exists(utf8::from_path(e.path / "settings.xml")))
            found.push_back(utf8::from_path(e.path / "settings.xml"));
        return walker::Step::Next;
    });
    std::sort(found.begin(), found.end());
    for (auto& path : found) {
        bool enhanced = utf8::ascii_lower(path).find("enhanced") != std::string::npos;
        out.push_back({ path, std::string(enhanced ? "GTA V Enhanced" : GTA_NAME), "gta" });
    }
    if (auto appdata = platform::host().env("APPDATA"); appdata && !appdata->empty()) {
        std::string fivem = utf8::from_path(utf8::to_path(*appdata) / "CitizenFX" / "gta5_settings.xml");
        if (config_file::exists(fivem))
            out.push_back({ fivem, "FiveM", "fivem" });
    }
    return out;
}

bool running()
{
    if (!system::IS_WINDOWS())
        return false;
    std::string out = utf8::ascii_lower(system::run("tasklist /fo csv /nh").output);
    for (auto name : PROCS)
        if (out.find("\"" + std::string(name) + "\"") != std::string::npos)
            return true;
    return false;
}

const ValueSet& COMMON_OFF()
{
    static const ValueSet set {
        { "MSAA", 0LL },
        { "MSAAFragments", 0LL },
        { "MSAAQuality", 0LL },
        { "TXAA_Enabled", false },
        { "UltraShadows_Enabled", false },
        { "DoF", false },
        { "MotionBlurStrength", 0.0 },
        { "Shadow_LongShadows", false },
        { "HdStreamingInFlight", false },
    };
    return set;
}

namespace {

ValueSet with_common(ValueSet own)
{
    ValueSet out = COMMON_OFF();
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

} // namespace

const std::vector<GtaPreset>& PRESETS()
{
    static const std::vector<GtaPreset> presets {
        { "fps",
            with_common({ { "Tessellation", 0LL }, { "ShadowQuality", 0LL }, { "ReflectionQuality", 0LL }, { "SSAO", 0LL },
                { "AnisotropicFiltering", 4LL }, { "ParticleQuality", 0LL }, { "WaterQuality", 0LL }, { "GrassQuality", 0LL },
                { "ShaderQuality", 0LL }, { "PostFX", 0LL }, { "Shadow_SoftShadows", 0LL }, { "Shadow_ParticleShadows", false },
                { "Reflection_MipBlur", false }, { "FXAA_Enabled", true }, { "Lighting_FogVolumes", false }, { "LodScale", 0.6 },
                { "PedLodBias", 0.0 }, { "VehicleLodBias", 0.0 }, { "CityDensity", 0.4 }, { "PedVarietyMultiplier", 0.5 },
                { "VehicleVarietyMultiplier", 0.5 }, { "MaxLodScale", 0.0 } }) },
        { "balance",
            with_common({ { "Tessellation", 1LL }, { "ShadowQuality", 1LL }, { "ReflectionQuality", 1LL }, { "SSAO", 1LL },
                { "AnisotropicFiltering", 16LL }, { "ParticleQuality", 1LL }, { "WaterQuality", 1LL }, { "GrassQuality", 0LL },
                { "ShaderQuality", 1LL }, { "PostFX", 1LL }, { "Shadow_SoftShadows", 1LL }, { "Shadow_ParticleShadows", true },
                { "Reflection_MipBlur", true }, { "FXAA_Enabled", true }, { "Lighting_FogVolumes", true }, { "LodScale", 0.85 },
                { "CityDensity", 0.75 }, { "PedVarietyMultiplier", 0.8 }, { "VehicleVarietyMultiplier", 0.8 } }) },
        { "quality",
            with_common({ { "Tessellation", 3LL }, { "ShadowQuality", 2LL }, { "ReflectionQuality", 2LL }, { "SSAO", 2LL },
                { "AnisotropicFiltering", 16LL }, { "ParticleQuality", 2LL }, { "WaterQuality", 2LL }, { "GrassQuality", 2LL },
                { "ShaderQuality", 2LL }, { "PostFX", 3LL }, { "Shadow_SoftShadows", 3LL }, { "Shadow_ParticleShadows", true },
                { "Reflection_MipBlur", true }, { "FXAA_Enabled", true }, { "Lighting_FogVolumes", true }, { "LodScale", 1.0 },
                { "CityDensity", 1.0 }, { "PedVarietyMultiplier", 1.0 }, { "VehicleVarietyMultiplier", 1.0 } }) },
    };
    return presets;
}

int _vram_textures(double vram_gb)
{
    if (vram_gb >= 6)
        return 2;
    if (vram_gb >= 3.5)
        return 1;
    return 0;
}

ValueSet preset(std::string_view mode, double vram_gb)
{
    const auto& all = PRESETS();
    auto it = std::find_if(all.begin(), all.end(), [&](const GtaPreset& p) { return p.id == mode; });
    if (it == all.end())
        it = std::find_if(all.begin(), all.end(), [](const GtaPreset& p) { return p.id == "balance"; });
    ValueSet set = it->values;
    int textures = _vram_textures(vram_gb);
    if (it->id == "quality")
        textures = std::min(textures + 1, 2);
    set.push_back({ "TextureQuality", static_cast<long long>(textures) });
    return set;
}

const std::vector<Label>& LABELS()
{
    static const std::vector<Label> labels {
        { "TextureQuality", "Качество текстур", { "Нормальное", "Высокое", "Очень высокое" } },
        { "ShaderQuality", "Качество шейдеров", { "Нормальное", "Высокое", "Очень высокое" } },
        { "ShadowQuality", "Качество теней", { "Нормальное", "Высокое", "Очень высокое", "Ультра" } },
        { "ReflectionQuality", "Качество отражений", { "Нормальное", "Высокое", "Очень высокое", "Ультра" } },
        { "WaterQuality", "Качество воды", { "Нормальное", "Высокое", "Очень высокое" } },
        { "ParticleQuality", "Качество частиц", { "Нормальное", "Высокое", "Очень высокое" } },
        { "GrassQuality", "Качество травы", { "Нормальное", "Высокое", "Очень высокое", "Ультра" } },
        { "PostFX", "Постобработка", { "Нормальная", "Высокая", "Очень высокая", "Ультра" } },
        { "SSAO", "Ambient Occlusion", { "Выкл.", "Нормальное", "Высокое" } },
        { "Tessellation", "Тесселяция", { "Выкл.", "Нормальная", "Высокая", "Очень высокая" } },
        { "Shadow_SoftShadows", "Мягкие тени", { "Резкие", "Мягкие", "Мягче", "Очень мягкие" } },
        { "AnisotropicFiltering", "Анизотропная фильтрация", {} },
        { "FXAA_Enabled", "FXAA", {} },
        { "MSAA", "MSAA", {} },
        { "Lighting_FogVolumes", "Объёмный туман", {} },
        { "LodScale", "Дальность прорисовки", {} },
        { "CityDensity", "Плотность населения", {} },
        { "MotionBlurStrength", "Размытие в движении", {} },
        { "DoF", "Глубина резкости", {} },
    };
    return labels;
}

Result<ReadFile> read(const std::string& path)
{
    auto text = config_file::read_bytes(path);
    if (!text)
        return std::unexpected(text.error());
    ReadFile out;
    out.values = _graphics_values(*text);
    out.text = std::move(*text);
    return out;
}

namespace {

double number(const Value& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<long long>(&v))
        return static_cast<double>(*i);
    return std::get<bool>(v) ? 1.0 : 0.0;
}

// Percentages are rounded at the end, halves to the even neighbour.
std::string percent(double v)
{
    return std::to_string(static_cast<long long>(std::nearbyint(v * 100.0))) + "%";
}

std::string whole_text(double v)
{
    return std::to_string(static_cast<long long>(std::nearbyint(v)));
}

std::string shown(const Label& label, const Value& v)
{
    if (const bool* b = std::get_if<bool>(&v))
        return *b ? "Вкл." : "Выкл.";
    double n = number(v);
    if (!label.levels.empty() && std::holds_alternative<long long>(v)) {
        long long level = std::clamp<long long>(std::get<long long>(v), 0, static_cast<long long>(label.levels.size()) - 1);
        return std::string(label.levels[static_cast<std::size_t>(level)]);
    }
    std::string_view e = label.element;
    if (e == "AnisotropicFiltering")
        return whole_text(n) + "x";
    if (e == "LodScale" || e == "CityDensity")
        return percent(n);
    if (e == "MotionBlurStrength")
        return n == 0 ? "Выкл." : percent(n);
    if (e == "MSAA")
        return n == 0 ? "Выкл." : whole_text(n) + "x";
    return _fmt("", v);
}

} // namespace

std::vector<std::string> describe(std::string_view mode, double vram_gb)
{
    ValueSet set = preset(mode, vram_gb);
    std::vector<std::string> out;
    for (const auto& label : LABELS())
        for (const auto& s : set)
            if (s.element == label.element) {
                out.push_back(std::string(label.label) + " — " + shown(label, s.value));
                break;
            }
    return out;
}

std::string saved_copy(const std::string& path)
{
    return path + ".vorlix-original.bak";
}

GtaStatus status_of(const std::vector<GtaFile>& found, std::string_view mode, double vram_gb)
{
    ValueSet set = preset(mode, vram_gb);
    GtaStatus out;
    out.found = !found.empty();
    for (const auto& f : found) {
        GtaFileStatus fs { f, 0, false, std::nullopt };
        if (auto text = config_file::read_bytes(f.path)) {
            fs.diff = _diff(*text, set);
            fs.has_backup = config_file::exists(saved_copy(f.path));
        } else {
            fs.error = text.error().message;
        }
        out.files.push_back(std::move(fs));
    }
    out.running = running();
    return out;
}

Result<GtaApplied> apply_to(const std::vector<GtaFile>& found, std::string_view mode, double vram_gb)
{
    auto held = config_file::write_lock();
    if (running())
        return fail(std::string(GTA_CLOSE));
    if (found.empty())
        return fail(std::string(GTA_NOT_FOUND));
    ValueSet set = preset(mode, vram_gb);
    GtaApplied out;
    for (const auto& f : found) {
        auto text = config_file::read_bytes(f.path);
        if (!text)
            return std::unexpected(text.error());
        auto rewritten = rewrite_graphics(*text, set);
        if (!rewritten)
            continue;
        // The copy is made once: it keeps the file as it was before the program ever wrote.
        std::string copy = saved_copy(f.path);
        if (!config_file::exists(copy))
            if (auto c = config_file::copy_atomic(f.path, copy, f.path); !c)
                return std::unexpected(c.error());
        if (auto w = config_file::write_atomic(f.path, rewritten->text); !w)
            return std::unexpected(w.error());
        out.changed += rewritten->changed;
    }
    for (const auto& f : found)
        out.files.push_back(f.name);
    return out;
}

GtaRestore restore_to(const std::vector<GtaFile>& found)
{
    auto held = config_file::write_lock();
    GtaRestore out;
    for (const auto& f : found) {
        std::string copy = saved_copy(f.path);
        if (!config_file::exists(copy))
            continue;
        if (auto c = config_file::copy_atomic(copy, f.path, f.path); !c) {
            out.status = std::unexpected(c.error());
            return out;
        }
        ++out.count;
    }
    if (out.count == 0)
        out.status = fail(std::string(GTA_NO_COPY));
    return out;
}

GtaStatus status(std::string_view mode, double vram_gb)
{
    return status_of(files(), mode, vram_gb);
}

Result<GtaApplied> apply(std::string_view mode, double vram_gb)
{
    return apply_to(files(), mode, vram_gb);
}

GtaRestore restore()
{
    return restore_to(files());
}

} // namespace vorlix::gta_config
