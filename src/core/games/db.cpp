#include "core/games/db.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/rounding.h"
#include "platform/utf8.h"

using nlohmann::ordered_json;

namespace vorlix::games_db {

namespace {

// Lower case for Latin and Cyrillic letters, the scripts of device and game names: "World
// of Tanks / Мир танков" must find its row whoever lower-cased the name.
std::string lower(std::string_view text)
{
    return utf8::lower(text);
}

void remove_all(std::string& s, std::string_view what)
{
    std::string out;
    out.reserve(s.size());
    size_t from = 0;
    for (size_t at; (at = s.find(what, from)) != std::string::npos; from = at + what.size())
        out.append(s, from, at - from);
    out.append(s, from);
    s = std::move(out);
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i]))
            ++i;
        size_t start = i;
        while (i < s.size() && !is_space(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

std::vector<std::size_t> longest_first(std::span<const ScoreKey> table)
{
    std::vector<std::size_t> order(table.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return table[a].key.size() > table[b].key.size(); });
    return order;
}

Rating match(std::string_view name, std::span<const ScoreKey> table, const std::vector<std::size_t>& keys)
{
    std::string normal = normalise(name);
    for (std::size_t i : keys)
        if (normal.find(table[i].key) != std::string::npos)
            return { table[i].score, true };
    return {};
}

int table_score(std::span<const ScoreKey> table, std::string_view key)
{
    for (const ScoreKey& k : table)
        if (k.key == key)
            return k.score;
    return 0;
}

double number_or(const ordered_json& row, const char* key, double fallback)
{
    auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            out += sep;
        out += parts[i];
    }
    return out;
}

} // namespace

const std::vector<std::size_t>& _GPU_KEYS()
{
    static const std::vector<std::size_t> keys = longest_first(GPU_SCORES());
    return keys;
}

const std::vector<std::size_t>& _CPU_KEYS()
{
    static const std::vector<std::size_t> keys = longest_first(CPU_SCORES());
    return keys;
}

std::string normalise(std::string_view name)
{
    std::string s = lower(name);
    remove_all(s, "geforce ");
    remove_all(s, "(tm)");
    remove_all(s, "(r)");
    std::string out;
    for (std::string_view w : words(s)) {
        if (!out.empty())
            out += ' ';
        out += w;
    }
    return out;
}

Rating _match_gpu(std::string_view name)
{
    return match(name, GPU_SCORES(), _GPU_KEYS());
}

Rating _match_cpu(std::string_view name)
{
    return match(name, CPU_SCORES(), _CPU_KEYS());
}

Rating gpu_score(std::string_view name)
{
    Rating r = _match_gpu(name);
    return r.known ? r : Rating { 40, false };
}

Rating cpu_score(std::string_view name, int threads, int mhz)
{
    Rating r = _match_cpu(name);
    if (r.known)
        return r;
    // A negative figure is as meaningless as a missing one, so both take the defaults.
    double t = threads > 0 ? threads : 4;
    double m = mhz > 0 ? mhz : 3000;
    double guess = std::trunc(t * 3 + m / 60);
    return { static_cast<int>(std::min(guess, 110.0)), false };
}

bool cpu_known(std::string_view name)
{
    return _match_cpu(name).known;
}

int pc_score(double gpu, double cpu)
{
    double mean = 1 / (0.65 / std::max(gpu, 1.0) + 0.35 / std::max(cpu, 1.0));
    return static_cast<int>(round_half_even(mean, Beyond::Saturate));
}

std::optional<Estimate> estimate(const ordered_json& game, double gpu, double cpu, double ram_gb, double vram_gb)
{
    if (!game.is_object())
        return std::nullopt;
    double base = number_or(game, "base", 0);
    if (base == 0)
        return std::nullopt;
    double rg = gpu / 100, rc = cpu / 100;
    // Rows made from store requirements always carry a share; an even split is the
    // neutral guess for one that does not.
    double w = number_or(game, "cpu", 0.5);
    double fps = base / ((1 - w) / std::max(rg, 0.05) + w / std::max(rc, 0.05));
    if (ram_gb != 0 && ram_gb < number_or(game, "ram", 0))
        fps *= 0.75;
    if (vram_gb != 0 && vram_gb < number_or(game, "vram", 0))
        fps *= 0.8;
    double fps1440 = fps * (0.62 + 0.3 * w);
    if (auto cap = game.find("cap"); cap != game.end() && cap->is_number()) {
        double limit = cap->get<double>();
        fps = std::min(fps, limit);
        fps1440 = std::min(fps1440, limit);
    }
    // Calibration factors come from a file and may be absurd; a frame rate stays a frame
    // rate (and the casts below stay defined).
    fps = std::isfinite(fps) ? std::clamp(fps, 0.0, 1e6) : 0.0;
    fps1440 = std::isfinite(fps1440) ? std::clamp(fps1440, 0.0, 1e6) : 0.0;
    return Estimate { static_cast<long long>(std::trunc(fps)), static_cast<long long>(std::trunc(fps1440)), verdict(fps) };
}

ordered_json estimate_fps(const ordered_json& game, double gpu, double cpu, double ram_gb, double vram_gb)
{
    auto e = estimate(game, gpu, cpu, ram_gb, vram_gb);
    if (!e)
        return nullptr;
    ordered_json out;
    out["1080"] = e->fps1080;
    out["1440"] = e->fps1440;
    out["verdict"] = ordered_json::array({ e->verdict.first, e->verdict.second });
    return out;
}

std::pair<std::string, std::string> verdict(double fps)
{
    if (fps < 30)
        return { "Не потянет", "#f85149" };
    if (fps < 50)
        return { "Играбельно", "#d29922" };
    if (fps < 90)
        return { "Хорошо", "#58a6ff" };
    return { "Отлично", "#3fb950" };
}

std::string pretty(std::string_view key)
{
    static constexpr std::string_view SHOUTED[] = { "rtx", "gtx", "rx", "uhd", "ti", "xt" };
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    auto down = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    std::vector<std::string> out;
    for (std::string_view w : words(key)) {
        bool digit = std::ranges::any_of(w, [](char c) { return c >= '0' && c <= '9'; });
        std::string word(w);
        if (std::ranges::find(SHOUTED, w) != std::end(SHOUTED) || (digit && w.front() != 'i')) {
            std::ranges::transform(word, word.begin(), upper);
        } else if (w.front() != 'i') {
            std::ranges::transform(word, word.begin(), down);
            word.front() = upper(word.front());
        }
        out.push_back(std::move(word));
    }
    return join(out, " ");
}

ordered_json reference_ladder()
{
    ordered_json ladder = ordered_json::array();
    for (const ReferencePc& pc : REFERENCE_PCS()) {
        ordered_json row;
        row["name"] = pc.label;
        row["spec"] = pretty(pc.gpu_key) + " + " + pretty(pc.cpu_key);
        row["score"] = pc_score(table_score(GPU_SCORES(), pc.gpu_key), table_score(CPU_SCORES(), pc.cpu_key));
        ladder.push_back(std::move(row));
    }
    return ladder;
}

hardware::Adapter main_gpu(const hardware::HardwareInfo& info)
{
    const hardware::Adapter* best = nullptr;
    int best_score = 0;
    for (const auto& g : info.gpus) {
        int score = gpu_score(g.name).score;
        if (!best || score > best_score) {
            best = &g;
            best_score = score;
        }
    }
    if (!best)
        return hardware::Adapter { "Не определена", 0, std::nullopt, false };
    return *best;
}

std::vector<std::pair<std::string, std::string>> upgrade_advice(const hardware::HardwareInfo& info, double gpu, double cpu)
{
    std::vector<std::pair<std::string, std::string>> tips;
    double total = static_cast<double>(info.ram.total_gb);
    double sticks = static_cast<double>(info.ram.sticks);

    if (total != 0 && total < 16)
        tips.emplace_back("ОЗУ: мало памяти",
            "Сейчас " + std::to_string(static_cast<long long>(total)) + " ГБ. Для современных игр нужно минимум 16 ГБ, лучше 32 ГБ. Это самый дешёвый и заметный апгрейд.");
    else if (total == 16)
        tips.emplace_back("ОЗУ", "16 ГБ хватает большинству игр, но в тяжёлых (Star Citizen, Tarkov, Cities) и при открытом браузере/Discord лучше 32 ГБ.");

    if (sticks == 1)
        tips.emplace_back("ОЗУ: одна планка", "Память работает в одноканале. Вторая такая же планка даёт +10–25% FPS в процессорных играх (CS2, Dota, Rust).");

    std::vector<std::pair<bool, std::string>> disks;
    for (const auto& d : info.disks)
        disks.emplace_back(d.system, d.type);
    bool system_on_hdd = std::ranges::any_of(disks, [](const auto& d) { return d.first && d.second == "HDD"; });
    bool any_ssd = std::ranges::any_of(disks, [](const auto& d) { return d.second.find("SSD") != std::string::npos; });
    if (system_on_hdd)
        tips.emplace_back("Диск: Windows на HDD", "Поставь систему и игры на SSD (лучше NVMe). Загрузка ускорится в 3–5 раз, пропадут подгрузки и фризы.");
    else if (!disks.empty() && !any_ssd)
        tips.emplace_back("Диск", "SSD не найден. Даже недорогой SATA SSD сильно ускорит игры.");

    auto first_at_least = [](std::span<const Upgrade> rows, double need) {
        for (const Upgrade& u : rows)
            if (u.rating >= need)
                return std::string(u.text);
        return std::string(rows.back().text);
    };
    double ratio = gpu / std::max(cpu, 1.0);
    if (ratio < 0.8)
        tips.emplace_back("Узкое место: видеокарта",
            "Процессор заметно сильнее видеокарты. Лучший прирост даст новая видеокарта, например: " + first_at_least(GPU_UPGRADES(), gpu * 1.4) + ".");
    else if (ratio > 1.5)
        tips.emplace_back("Узкое место: процессор",
            "Видеокарта простаивает, процессор не успевает. Вариант апгрейда: " + first_at_least(CPU_UPGRADES(), cpu * 1.25) + ". Проверь совместимость с материнской платой.");
    else
        tips.emplace_back("Баланс", "Процессор и видеокарта сбалансированы. Апгрейдить лучше их вместе или начинать с видеокарты.");
    return tips;
}

std::string name_key(std::string_view name)
{
    std::string key = lower(name);
    if (size_t cut = key.find(" ("); cut != std::string::npos)
        key.resize(cut);
    return key;
}

const std::map<long long, const ordered_json*>& GAMES_BY_APPID()
{
    static const std::map<long long, const ordered_json*> index = [] {
        std::map<long long, const ordered_json*> m;
        for (const ordered_json& row : GAMES())
            if (row["appid"].is_number_integer())
                m[row["appid"].get<long long>()] = &row;
        return m;
    }();
    return index;
}

const std::map<std::string, const ordered_json*, std::less<>>& GAMES_BY_NAME()
{
    static const std::map<std::string, const ordered_json*, std::less<>> index = [] {
        std::map<std::string, const ordered_json*, std::less<>> m;
        // Assignment, not insertion: a later row with the same key replaces the earlier one.
        for (const ordered_json& row : GAMES())
            m[name_key(row["name"].get<std::string>())] = &row;
        return m;
    }();
    return index;
}

const ordered_json* game_by_appid(long long appid)
{
    auto it = GAMES_BY_APPID().find(appid);
    return it != GAMES_BY_APPID().end() ? it->second : nullptr;
}

const ordered_json* game_by_name(std::string_view lower_name)
{
    // The index keys are cut before " ("; the name looked up is taken whole.
    auto it = GAMES_BY_NAME().find(lower(lower_name));
    return it != GAMES_BY_NAME().end() ? it->second : nullptr;
}

} // namespace vorlix::games_db
