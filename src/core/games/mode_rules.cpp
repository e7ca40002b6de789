#include "core/games/mode_rules.h"

#include <algorithm>
#include <iterator>

#include "common/rounding.h"
#include "platform/utf8.h"

namespace vorlix::bench {

namespace {

constexpr std::string_view TIPS_ESPORTS[] = {
    "Тени — низкие (меньше задержка и лучше видно врагов)",
    "Сглаживание — низкое или выкл.",
    "Эффекты и постобработка — низкие",
    "Текстуры — можно высокие, если хватает видеопамяти",
    "Ограничь FPS чуть выше частоты монитора, включи NVIDIA Reflex / AMD Anti-Lag",
};
constexpr std::string_view TIPS_MOBA[] = {
    "Тени и эффекты — средние",
    "Сглаживание — среднее",
    "Ограничь FPS на уровне частоты монитора — меньше шум и нагрев",
};
constexpr std::string_view TIPS_NORMAL[] = {
    "Текстуры — высокие (зависят от видеопамяти, а не от FPS)",
    "Тени и объёмный туман — первые, что стоит снизить",
    "Если FPS не хватает — включи DLSS/FSR «Качество» вместо снижения разрешения",
    "Вертикальная синхронизация — выкл., лучше G-Sync/FreeSync",
};

constexpr std::string_view GEN_QUALITY[] = {
    "Общий пресет — Ультра",
    "Текстуры — максимум (если хватает видеопамяти)",
    "Трассировка лучей — только если FPS выше 80",
    "DLSS/FSR «Качество» — если FPS ниже 60",
    "Размытие в движении — по вкусу",
};
constexpr std::string_view GEN_BALANCE[] = {
    "Текстуры — высокие",
    "Тени — средние",
    "Объёмный туман и облака — средние",
    "Ambient Occlusion — среднее",
    "Сглаживание — TAA/DLAA",
    "DLSS/FSR «Качество» — если FPS не хватает",
};
constexpr std::string_view GEN_FPS[] = {
    "Общий пресет — Низкие/Средние",
    "Текстуры — средние (почти не влияют на FPS)",
    "Тени — низкие",
    "Постобработка и эффекты — низкие",
    "DLSS/FSR «Баланс»",
    "NVIDIA Reflex / AMD Anti-Lag — вкл.",
    "V-Sync — выкл.",
};
constexpr std::string_view GEN_COMP_FPS[] = {
    "Всё на минимум, кроме текстур",
    "Тени — низкие",
    "Сглаживание — выкл.",
    "Эффекты и частицы — минимум",
    "V-Sync — выкл.",
    "NVIDIA Reflex / AMD Anti-Lag — вкл.",
};
constexpr std::string_view GEN_COMP_REC[] = {
    "Текстуры — высокие",
    "Тени — средние (видно силуэты врагов)",
    "Сглаживание — 2x–4x",
    "Эффекты — низкие",
    "V-Sync — выкл.",
    "NVIDIA Reflex — вкл.",
};
constexpr std::string_view GEN_COMP_QUALITY[] = {
    "Всё на максимум",
    "Сглаживание — максимум",
    "Тени — высокие",
    "Ограничь FPS частотой монитора, если хватает",
};

bool contains(std::span<const long long> ids, long long id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool rtx(std::string_view gpu_name)
{
    return utf8::ascii_lower(gpu_name).find("rtx") != std::string::npos;
}

std::vector<std::string> texts(std::span<const std::string_view> list)
{
    return { list.begin(), list.end() };
}

// The estimate the monitor is played at: 1440p from 2560 pixels wide.
double monitor_base(double f1080, double f1440, const Display& monitor)
{
    return monitor.w >= 2560 ? f1440 : f1080;
}

} // namespace

std::string_view game_type(std::optional<long long> appid)
{
    if (appid && contains(ESPORTS, *appid))
        return "esports";
    if (appid && contains(MOBA, *appid))
        return "moba";
    return "normal";
}

std::span<const std::string_view> TIPS(std::string_view kind)
{
    if (kind == "esports")
        return TIPS_ESPORTS;
    if (kind == "moba")
        return TIPS_MOBA;
    return TIPS_NORMAL;
}

std::span<const std::string_view> GEN(std::string_view id)
{
    if (id == "quality")
        return GEN_QUALITY;
    if (id == "balance")
        return GEN_BALANCE;
    if (id == "fps")
        return GEN_FPS;
    if (id == "comp_fps")
        return GEN_COMP_FPS;
    if (id == "comp_rec")
        return GEN_COMP_REC;
    if (id == "comp_quality")
        return GEN_COMP_QUALITY;
    return {};
}

long long auto_target(std::optional<long long> appid, long long hz, double fps1080)
{
    auto kind = game_type(appid);
    if (kind == "esports")
        return std::min<long long>(hz, 240);
    if (kind == "moba")
        return std::min<long long>(hz, 144);
    if (hz < 100)
        return 60;
    return fps1080 < 110 ? 75 : 90;
}

Recommendation recommend(double fps1080, double fps1440, std::optional<long long> appid, const Display& monitor,
    std::string_view gpu_name, std::optional<long long> target)
{
    Recommendation r;
    r.kind = game_type(appid);
    r.competitive = r.kind != "normal";
    r.target = target && *target != 0 ? *target : auto_target(appid, monitor.hz, fps1080);
    r.res = monitor.w >= 2560 ? "1440p" : "1080p";
    double base = monitor_base(fps1080, fps1440, monitor);

    // Esports players give up sharpness for latency, not to an upscaler.
    const LadderRow* pick = nullptr;
    for (const auto& row : LADDER) {
        if (row.upscale && r.kind == "esports")
            continue;
        pick = &row;
        if (row.factor * base >= r.target)
            break;
    }
    r.preset = pick->preset;
    r.fps = round_half_even(base * pick->factor, Beyond::Lowest);
    r.enough = base * pick->factor >= r.target;
    if (pick->upscale)
        r.upscale = rtx(gpu_name) ? "DLSS «Качество»" : "FSR «Качество»";
    for (const auto& p : PRESETS)
        r.table.push_back({ std::string(p.name), round_half_even(fps1080 * p.factor, Beyond::Lowest),
            round_half_even(fps1440 * p.factor, Beyond::Lowest) });
    r.tips = texts(TIPS(r.kind));
    return r;
}

Modes modes(double f1080, double f1440, std::optional<long long> appid, const Display& monitor, std::string_view gpu_name,
    const pro_presets::Preset* pro, std::optional<double> base_override)
{
    Modes out;
    out.kind = game_type(appid);
    out.target = auto_target(appid, monitor.hz, f1080);
    double base = base_override && *base_override != 0 ? *base_override : monitor_base(f1080, f1440, monitor);
    std::string up = rtx(gpu_name) ? "DLSS" : "FSR";
    auto& list = out.modes;
    auto add = [&](std::string id, std::string title, std::string icon, double fps, std::string win, std::string desc,
                   std::vector<std::string> settings) {
        list.push_back({ std::move(id), std::move(title), std::move(icon), round_half_even(fps, Beyond::Lowest), std::move(win),
            std::move(desc), std::move(settings), false });
    };

    if (out.kind != "normal") {
        if (pro) {
            std::vector<std::string> rows;
            for (const auto& row : pro->settings)
                rows.push_back(std::string(row.name) + " — " + std::string(row.value));
            add("pro", "Про-пресет", "star", base * pro->fps_mult, "fps",
                "Как у киберспортсменов: враги лучше видны, FPS высокий", std::move(rows));
        }
        add("fps", "Упор на FPS", "bolt", base * 1.8, "fps", "Минимум графики — максимум кадров и минимальная задержка",
            texts(GEN("comp_fps")));
        const PresetFactor* rec = &PRESETS[std::size(PRESETS) - 1];
        for (const auto& p : PRESETS)
            if (p.factor * base >= out.target) {
                rec = &p;
                break;
            }
        add("rec", "Рекомендуемые", "scale", base * rec->factor, "balance",
            "Пресет «" + std::string(rec->name) + "» — держит цель " + std::to_string(out.target) + " FPS",
            texts(GEN("comp_rec")));
        add("quality", "Супер графика", "palette", base * 0.78, "balance", "Максимальная красота",
            texts(GEN("comp_quality")));
    } else {
        double q = base * 0.78;
        bool q_up = q < 60;
        add("quality", "Качество", "palette", q_up ? q * 1.4 : q, "balance",
            std::string("Ультра") + (q_up ? " + " + up + " «Качество»" : "") + " — самая красивая картинка",
            texts(GEN("quality")));
        auto r = recommend(f1080, f1440, appid, monitor, gpu_name);
        std::string desc = "«" + r.preset + "»" + (r.upscale.empty() ? "" : " + " + r.upscale) + " — плавные "
            + std::to_string(r.target) + " FPS";
        list.push_back({ "balance", "Баланс", "scale", r.fps, "balance", std::move(desc), texts(GEN("balance")), false });
        double f = base * 1.8;
        bool f_up = f < out.target * 1.3;
        add("fps", "FPS", "bolt", f_up ? f * 1.3 : f, "fps",
            std::string("Низкие") + (f_up ? " + " + up + " «Баланс»" : "") + " — максимум кадров", texts(GEN("fps")));
    }
    for (auto& m : list)
        m.ok = m.fps >= out.target;
    return out;
}

} // namespace vorlix::bench
