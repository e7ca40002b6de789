#include "core/online/ai_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/games/db.h"

namespace vorlix::ai {

namespace {

std::string figure(const std::optional<long long>& v)
{
    return v ? std::to_string(*v) : "?";
}

// One decimal at most: 8 stays "8", 7.5 stays "7.5".
std::string decimal(double v)
{
    if (!std::isfinite(v))
        return "?";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.ends_with(".0"))
        s.resize(s.size() - 2);
    return s;
}

std::string joined(const std::vector<std::string>& items, const char* sep)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? sep : "") + items[i];
    return out;
}

} // namespace

std::string tweaks_line(const std::vector<std::string>& applied_titles, std::size_t total)
{
    std::string line = "Включено твиков: " + std::to_string(applied_titles.size()) + " из " + std::to_string(total);
    if (applied_titles.empty())
        return line;
    std::vector<std::string> first(applied_titles.begin(), applied_titles.begin() + std::min<std::ptrdiff_t>(25, std::ssize(applied_titles)));
    return line + ": " + joined(first, "; ");
}

std::string pc_summary(const PcFacts& facts)
{
    std::vector<std::string> lines;
    const auto& hw = facts.hardware;
    const hardware::HardwareInfo info = hw ? hw->hw : hardware::HardwareInfo {};

    std::string os_name = info.os ? info.os->name : "", os_build = info.os ? info.os->build : "";
    lines.push_back("Windows: " + os_name + " (сборка " + os_build + ")");

    std::optional<long long> cores, threads;
    std::string cpu_name;
    if (info.cpu) {
        cpu_name = info.cpu->name;
        cores = info.cpu->cores;
        threads = info.cpu->threads;
    }
    lines.push_back("Процессор: " + cpu_name + ", " + figure(cores) + " ядер / " + figure(threads) + " потоков");

    lines.push_back("Видеокарта: " + (hw ? hw->gpu.name : "") + ", " + (hw ? decimal(hw->gpu.vram_gb) : "?") + " ГБ");

    std::optional<long long> total, speed, sticks;
    if (hw) {
        total = info.ram.total_gb;
        speed = info.ram.speed;
        sticks = info.ram.sticks;
    }
    lines.push_back("Память: " + figure(total) + " ГБ, " + figure(speed) + " МГц, планок: " + figure(sticks));

    std::vector<std::string> disks;
    for (const auto& d : info.disks)
        disks.push_back(d.type + " " + std::to_string(d.size_gb) + " ГБ" + (d.system ? " (система)" : ""));
    lines.push_back("Диски: " + joined(disks, ", "));

    lines.push_back(std::string("Тип: ") + (facts.laptop ? "ноутбук" : "стационарный ПК"));

    if (const auto& m = facts.monitor)
        lines.push_back("Монитор: " + std::to_string(m->w) + "×" + std::to_string(m->h) + ", " + std::to_string(m->hz) + " Гц");

    auto [gpu, cpu] = facts.scores;
    lines.push_back("Игровой балл по железу: " + std::to_string(games_db::pc_score(gpu, cpu) * 10)
        + " (1000 = RTX 3060 + Ryzen 5 5600X)");

    if (const auto& history = facts.history)
        if (auto i = bench::best_local(*history)) {
            const auto& r = (*history)[*i];
            lines.push_back("Быстрый тест: игровой балл " + std::to_string(bench::game_score(r)) + ", видеокарта "
                + figure(r.gpu) + ", процессор 1 ядро " + figure(r.cpu_single) + " / все ядра " + figure(r.cpu_multi)
                + ", память " + figure(r.ram) + ", диск " + figure(r.disk));
        }

    if (facts.applied_tweaks)
        lines.push_back(tweaks_line(*facts.applied_tweaks, facts.tweak_count));

    if (const auto& games = facts.games; games && !games->empty()) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < games->size() && i < 40; ++i)
            names.push_back((*games)[i].name);
        lines.push_back("Установленные игры: " + joined(names, ", "));
    }
    return joined(lines, "\n");
}

} // namespace vorlix::ai
