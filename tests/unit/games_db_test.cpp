#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/rounding.h"
#include "core/games/db.h"

using namespace vorlix::games_db;
namespace hardware = vorlix::hardware;
using nlohmann::ordered_json;

namespace {

// Looks a row up by its lower-case name. A missing row is reported and a null JSON value is
// returned in its place, so the caller has something to refer to. That value is static because the
// function returns a reference.
const ordered_json& row(std::string_view lower_name)
{
    const ordered_json* r = game_by_name(lower_name);
    EXPECT_NE(r, nullptr) << lower_name;
    static const ordered_json none;
    return r != nullptr ? *r : none;
}

std::vector<std::string> titles(const std::vector<std::pair<std::string, std::string>>& tips)
{
    std::vector<std::string> out;
    for (const auto& [title, text] : tips)
        out.push_back(title);
    return out;
}

} // namespace

// The tables keep their written order, while _GPU_KEYS and _CPU_KEYS hold indexes into them in the
// order of matching: longer keys first, and table order between keys of equal length. So "radeon
// graphics", last in its table with 15 characters, is tried before "rtx 5090", first with 8.
// Without this, a short key could catch a name that a longer key describes exactly.
TEST(GamesDb, RatingTablesKeepTheirOrderAndMatchLongestKeyFirst)
{
    ASSERT_EQ(GPU_SCORES().size(), 142u);
    ASSERT_EQ(CPU_SCORES().size(), 140u);
    EXPECT_EQ(GPU_SCORES().front().key, "rtx 5090");
    EXPECT_EQ(GPU_SCORES().back().key, "radeon graphics");
    EXPECT_EQ(CPU_SCORES().front().key, "ryzen 7 9800x3d");
    EXPECT_EQ(CPU_SCORES().back().key, "i7-4790");

    struct Order {
        const char* table;
        std::span<const ScoreKey> keys;
        const std::vector<std::size_t>& order;
    };
    for (const Order& o : { Order { "gpu", GPU_SCORES(), _GPU_KEYS() }, Order { "cpu", CPU_SCORES(), _CPU_KEYS() } }) {
        SCOPED_TRACE(o.table);
        ASSERT_EQ(o.order.size(), o.keys.size());
        // Equal sizes alone would let one index stand twice and another be left out; the set rules
        // that out.
        EXPECT_EQ(std::set<std::size_t>(o.order.begin(), o.order.end()).size(), o.keys.size());
        for (std::size_t i = 1; i < o.order.size(); ++i) {
            auto prev = o.keys[o.order[i - 1]].key.size(), cur = o.keys[o.order[i]].key.size();
            EXPECT_TRUE(prev > cur || (prev == cur && o.order[i - 1] < o.order[i])) << o.keys[o.order[i]].key;
        }
    }
}

// Names arrive as the system reports them, so letter case, (R), (TM) and runs of blanks must not
// affect the match. The flag in Rating tells a score found in the table from the fallback: a name
// that matches nothing, even an empty one, gets 40 and false.
TEST(GamesDb, GpuNamesAreRatedAfterNormalisation)
{
    struct Case {
        const char* name;
        Rating want;
    };
    const Case cases[] = {
        { "NVIDIA GeForce RTX 3060 Ti", { 117, true } },
        { "AMD Radeon(TM) Graphics", { 15, true } },
        { "Intel(R) UHD Graphics 630", { 8, true } },
        { "Intel(R) HD Graphics 620", { 3, true } },
        // Shorter keys inside longer model numbers win when nothing longer matches.
        { "AMD Radeon RX 5600", { 25, true } },
        { "AMD Radeon RX 5500", { 15, true } },
        { "NVIDIA GeForce RTX 4060 Laptop GPU", { 105, true } },
        { "  NVIDIA   GEFORCE\tRTX 4070 Ti   SUPER ", { 200, true } },
        { "AMD Radeon RX 7900 XTX", { 240, true } },
        // Two keys of equal length: the one listed first wins, wherever it stands.
        { "GTX 1080 + RTX 3060", { 100, true } },
        { "Matrox G200eW", { 40, false } },
        { "", { 40, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gpu_score(c.name), c.want);
    }
    // The matcher itself reports a miss as a default Rating; the 40 is put in by gpu_score.
    EXPECT_EQ(_match_gpu("Matrox G200eW"), Rating {});
    EXPECT_EQ(normalise("  Intel(R)  Core(TM)\ti7 "), "intel core i7");
}

// A name found in the table keeps its score whatever the threads and clock are, so 0 and 0 do no
// harm there. Only an unknown name is guessed from them: 12 threads at 3700 MHz give 97. Negative
// figures give the same 62 as zeros.
TEST(GamesDb, CpuNamesAreRatedOrGuessedFromThreadsAndClock)
{
    struct Case {
        const char* name;
        int threads;
        int mhz;
        Rating want;
    };
    const Case cases[] = {
        { "AMD Ryzen 5 5600X 6-Core Processor", 12, 3700, { 100, true } },
        { "AMD Ryzen 7 5700X3D 8-Core Processor", 0, 0, { 118, true } },
        { "AMD Ryzen 7 7700X 8-Core Processor", 0, 0, { 125, true } },
        { "12th Gen Intel(R) Core(TM) i5-12400F", 0, 0, { 102, true } },
        { "12th Gen Intel(R) Core(TM) i7-12700K", 0, 0, { 120, true } },
        { "Mystery CPU", 12, 3700, { 97, false } },
        { "Mystery CPU", 0, 0, { 62, false } },
        { "Mystery CPU", 32, 5000, { 110, false } },
        { "Mystery CPU", -2, -1, { 62, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.threads) + "/" + std::to_string(c.mhz));
        EXPECT_EQ(cpu_score(c.name, c.threads, c.mhz), c.want);
        // cpu_known takes only the name, and its answer must agree with the flag that cpu_score
        // returns.
        EXPECT_EQ(cpu_known(c.name), c.want.known);
    }
}

TEST(GamesDb, RoundingSendsHalvesToTheEvenNeighbour)
{
    const std::pair<double, long long> cases[] = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 2.51, 3 }, { 2.49, 2 }, { -0.5, 0 }, { -1.5, -2 }, { 7, 7 } };
    for (auto [x, want] : cases)
        EXPECT_EQ(vorlix::round_half_even(x, vorlix::Beyond::Saturate), want) << x;
}

// The weaker part pulls the result down: 40 and 100 give 51, where a plain average gives 70. An
// evenly weighted harmonic mean would be about 57, so the first score counts for more. A score of
// 0 is treated as 1, which avoids a division by zero.
TEST(GamesDb, PcScoreIsTheWeightedHarmonicMean)
{
    EXPECT_EQ(pc_score(100, 100), 100);
    EXPECT_EQ(pc_score(40, 100), 51);
    EXPECT_EQ(pc_score(0, 100), pc_score(1, 100));
    EXPECT_EQ(pc_score(0, 0), 1);
}

// Each step shows its part names in display form beside the score worked out from them, so a new
// rating for one of these parts changes this list. ordered_json compares the order of keys as well
// as their values.
TEST(GamesDb, ReferenceLadderShowsPrettyKeysAndScores)
{
    const ordered_json want = ordered_json::parse(R"([
        {"name": "Офисный ПК со встройкой", "spec": "UHD Graphics + i5-10400", "score": 12},
        {"name": "Бюджетный", "spec": "GTX 1650 + Ryzen 5 3600", "score": 52},
        {"name": "Старый игровой", "spec": "GTX 1060 + i5-8400", "score": 53},
        {"name": "Средний 2021", "spec": "RTX 3060 + Ryzen 5 5600X", "score": 100},
        {"name": "Популярный 2025", "spec": "RTX 4060 + i5-12400", "score": 104},
        {"name": "Хороший", "spec": "RTX 4070 Super + Ryzen 7 7700", "score": 152},
        {"name": "Мощный", "spec": "RTX 5070 TI + Ryzen 7 7800X3D", "score": 187},
        {"name": "Топовый", "spec": "RTX 5090 + Ryzen 7 9800X3D", "score": 244}
    ])");
    EXPECT_EQ(reference_ladder(), want);
    // Not each word gets a capital: "intel" stays as it is and "uhd" becomes upper case, while
    // "vii" gets only a first capital. Double blanks shrink to one.
    EXPECT_EQ(pretty("intel  uhd"), "intel UHD");
    EXPECT_EQ(pretty("RADEON vii"), "Radeon Vii");
}

// At 100 for both parts a game runs at its base rate, 240 for Counter-Strike 2. Cyberpunk 2077
// asks for 16 GB of memory and 8 GB of video memory: with both met its rate is 33, with 8 GB of
// memory 24, with 4 GB of video memory 26, and with both short 19. The verdict follows the 1080
// rate, so 33 is playable and 26 is not.
TEST(GamesDb, EstimatesFollowTheWorkedExamples)
{
    struct Case {
        const char* game;
        double gpu, cpu, ram, vram;
        long long fps1080, fps1440;
        const char* label;
    };
    const Case cases[] = {
        { "counter-strike 2", 100, 100, 16, 8, 240, 202, "Отлично" },
        // Uncapped it would reach 171 and be excellent; the cap decides both rates and the verdict.
        { "elden ring", 330, 165, 16, 8, 60, 60, "Хорошо" },
        { "cyberpunk 2077", 44, 80, 8, 4, 19, 14, "Не потянет" },
        // A figure of 0 means "not known", never "none at all".
        { "cyberpunk 2077", 44, 80, 0, 0, 33, 23, "Играбельно" },
        { "cyberpunk 2077", 44, 80, 8, 0, 24, 17, "Не потянет" },
        { "cyberpunk 2077", 44, 80, 0, 4, 26, 18, "Не потянет" },
        { "cyberpunk 2077", 44, 80, 16, 8, 33, 23, "Играбельно" },
        // Ratings below 5 count as 5.
        { "counter-strike 2", 5, 100, 16, 8, 41, 35, "Играбельно" },
        { "counter-strike 2", 4, 100, 16, 8, 41, 35, "Играбельно" },
        { "counter-strike 2", 0, 100, 16, 8, 41, 35, "Играбельно" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + std::to_string(c.gpu) + "/" + std::to_string(c.cpu) + " " + std::to_string(c.ram) + "/" + std::to_string(c.vram));
        ordered_json e = estimate_fps(row(c.game), c.gpu, c.cpu, c.ram, c.vram);
        ASSERT_TRUE(e.is_object());
        EXPECT_EQ(e["1080"], c.fps1080);
        EXPECT_EQ(e["1440"], c.fps1440);
        EXPECT_EQ(e["verdict"][0], c.label);
    }
    // The dump also fixes the order of the keys and shows that the rates are whole numbers.
    EXPECT_EQ(estimate_fps(row("counter-strike 2"), 100, 100, 16, 8).dump(), R"({"1080":240,"1440":202,"verdict":["Отлично","#3fb950"]})");
}

// The row is built by hand, since estimate_fps takes any row with these keys and not just one from
// GAMES. With both scores at 100 the rate is the base itself, which puts 89.7 just under the limit
// of 90.
TEST(GamesDb, EstimateJudgesTheUntruncatedRateAndNeedsABase)
{
    // 89.7 is shown as 89 but must not be rounded up into "Отлично" either.
    ordered_json store_row = { { "name", "Store game" }, { "appid", 1 }, { "base", 89.7 }, { "cpu", 0.5 }, { "ram", 8 }, { "vram", 4 } };
    ordered_json e = estimate_fps(store_row, 100, 100, 16, 8);
    EXPECT_EQ(e["1080"], 89);
    EXPECT_EQ(e["verdict"][0], "Хорошо");

    // A base of 0 and a missing base both mean that there is nothing to estimate from. The answer
    // is null and not a rate of 0, so callers must check for it.
    store_row["base"] = 0;
    EXPECT_TRUE(estimate_fps(store_row, 100, 100, 16, 8).is_null());
    store_row.erase("base");
    EXPECT_TRUE(estimate_fps(store_row, 100, 100, 16, 8).is_null());
}

// The limits 30, 50 and 90 belong to the better verdict. Each is tested at the limit and just
// below it.
TEST(GamesDb, VerdictBoundaries)
{
    struct Case {
        double fps;
        const char* label;
        const char* colour;
    };
    const Case cases[] = {
        { 29.9, "Не потянет", "#f85149" },
        { 30, "Играбельно", "#d29922" },
        { 49.99, "Играбельно", "#d29922" },
        { 50, "Хорошо", "#58a6ff" },
        { 89.99, "Хорошо", "#58a6ff" },
        { 90, "Отлично", "#3fb950" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict(c.fps), std::make_pair(std::string(c.label), std::string(c.colour))) << c.fps;
}

// Tips come in a fixed order: amount of memory, single module, disk, and the balance of processor
// and graphics card last. With both scores at 100 the balance tip stays neutral, so the other tips
// can be checked alone.
TEST(GamesDb, AdviceCoversMemoryModulesAndDisksInOrder)
{
    using hardware::Disk;
    const Disk nvme { "Samsung 980", "NVMe SSD", 1000, true };
    auto pc = [&](int total, int sticks, std::vector<Disk> disks) {
        hardware::HardwareInfo info;
        info.ram = { total, sticks, 3200 };
        info.disks = std::move(disks);
        return info;
    };

    // One 16 GB module is the case that gives two memory tips, one for the amount and one for the
    // single module.
    auto tips = upgrade_advice(pc(16, 1, { nvme }), 100, 100);
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(tips[0], std::make_pair(std::string("ОЗУ"), std::string("16 ГБ хватает большинству игр, но в тяжёлых (Star Citizen, Tarkov, Cities) и при открытом браузере/Discord лучше 32 ГБ.")));
    EXPECT_EQ(tips[1], std::make_pair(std::string("ОЗУ: одна планка"), std::string("Память работает в одноканале. Вторая такая же планка даёт +10–25% FPS в процессорных играх (CS2, Dota, Rust).")));
    EXPECT_EQ(tips[2], std::make_pair(std::string("Баланс"), std::string("Процессор и видеокарта сбалансированы. Апгрейдить лучше их вместе или начинать с видеокарты.")));

    tips = upgrade_advice(pc(8, 2, { nvme }), 100, 100);
    EXPECT_EQ(tips[0], std::make_pair(std::string("ОЗУ: мало памяти"), std::string("Сейчас 8 ГБ. Для современных игр нужно минимум 16 ГБ, лучше 32 ГБ. Это самый дешёвый и заметный апгрейд.")));

    const Disk hdd_system { "WD Blue", "HDD", 1000, true };
    const Disk hdd_data { "WD Blue", "HDD", 2000, false };
    const Disk unknown { "Some disk", "Диск", 500, true };
    const Disk sata { "Crucial MX500", "SSD", 500, true };
    const std::string hdd_text = "Поставь систему и игры на SSD (лучше NVMe). Загрузка ускорится в 3–5 раз, пропадут подгрузки и фризы.";
    const std::string no_ssd_text = "SSD не найден. Даже недорогой SATA SSD сильно ускорит игры.";

    struct Case {
        const char* what;
        hardware::HardwareInfo info;
        std::vector<std::string> want;
    };
    // Figures that are not known give no tip: memory of 0 and an empty disk list leave only the
    // balance. Windows on an HDD is reported even beside an NVMe drive. The general disk tip
    // appears when disks are listed but none is an SSD; a data HDD beside a SATA SSD gives none.
    const Case cases[] = {
        { "32 GB in two modules, NVMe", pc(32, 2, { nvme }), { "Баланс" } },
        { "memory not known", pc(0, 0, { nvme }), { "Баланс" } },
        { "nothing detected", hardware::HardwareInfo {}, { "Баланс" } },
        { "8 GB in one module", pc(8, 1, { nvme }), { "ОЗУ: мало памяти", "ОЗУ: одна планка", "Баланс" } },
        { "Windows on HDD beside an NVMe", pc(32, 2, { hdd_system, nvme }), { "Диск: Windows на HDD", "Баланс" } },
        { "only an unknown disk", pc(32, 2, { unknown }), { "Диск", "Баланс" } },
        { "data HDD, SATA SSD system", pc(32, 2, { hdd_data, sata }), { "Баланс" } },
        { "data HDD and unknown disk", pc(32, 2, { hdd_data, unknown }), { "Диск", "Баланс" } },
        { "no disks listed", pc(32, 2, {}), { "Баланс" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tips = upgrade_advice(c.info, 100, 100);
        EXPECT_EQ(titles(tips), c.want);
        for (const auto& [title, text] : tips) {
            if (title == "Диск: Windows на HDD") {
                EXPECT_EQ(text, hdd_text);
            }
            if (title == "Диск") {
                EXPECT_EQ(text, no_ssd_text);
            }
        }
    }
}

// A suggested graphics card has to reach 1.4 times the present score, and a processor 1.25 times,
// so 165 asks for 206.25. If nothing reaches the target, a model is still named. Moderate gaps
// count as balanced: 150 against 100 does, while 100 against 130 already points to the graphics
// card.
TEST(GamesDb, AdviceNamesTheBottleneckAndAnUpgrade)
{
    const hardware::HardwareInfo info;
    // back() works because the balance tip is last, and it is there even when no hardware was
    // detected.
    auto balance = [&](double gpu, double cpu) { return upgrade_advice(info, gpu, cpu).back(); };

    EXPECT_EQ(balance(44, 80), std::make_pair(std::string("Узкое место: видеокарта"), std::string("Процессор заметно сильнее видеокарты. Лучший прирост даст новая видеокарта, например: RTX 5060 / Arc B580 / RX 7600.")));
    EXPECT_EQ(balance(330, 100), std::make_pair(std::string("Узкое место: процессор"), std::string("Видеокарта простаивает, процессор не успевает. Вариант апгрейда: Ryzen 7 9700X / i5-14600KF. Проверь совместимость с материнской платой.")));

    struct Case {
        double gpu, cpu;
        const char* title;
        const char* suggestion;  // "" for the balance tip
    };
    const Case cases[] = {
        { 300, 165, "Узкое место: процессор", "Ryzen 7 9800X3D" },  // nothing reaches 206.25
        { 100, 0, "Узкое место: процессор", "Ryzen 5 5600 / 5700X3D (если плата AM4) или i5-12400F" },
        { 100, 130, "Узкое место: видеокарта", "RTX 5060 Ti 16 ГБ / RX 9060 XT 16 ГБ" },  // 140 is exactly enough
        { 200, 300, "Узкое место: видеокарта", "RTX 5080" },  // nothing reaches 280
        { 200, 165, "Баланс", "" },
        { 80, 100, "Баланс", "" },
        { 150, 100, "Баланс", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gpu) + "/" + std::to_string(c.cpu));
        auto [title, text] = balance(c.gpu, c.cpu);
        EXPECT_EQ(title, c.title);
        // The colon before the name and the full stop after it make the match exact, so a longer
        // model name that only begins the same way would not pass.
        if (*c.suggestion != '\0') {
            EXPECT_NE(text.find(std::string(": ") + c.suggestion + "."), std::string::npos) << text;
        }
    }
}

// A few rows are pinned by position, so a new game placed among the rows before them shifts the
// indexes here. The counts must be updated together with the table.
TEST(GamesDb, DatabaseHasItsShape)
{
    const ordered_json& games = GAMES();
    ASSERT_EQ(games.size(), 201u);
    EXPECT_EQ(games[0]["name"], "Counter-Strike 2");
    EXPECT_EQ(games[44]["name"], "Minecraft (Java)");
    EXPECT_EQ(games[103]["name"], "Minecraft (Bedrock)");
    EXPECT_EQ(games[200]["name"], "Mortal Kombat 1");

    std::set<long long> appids;
    std::set<std::string> names;
    int caps = 0, nulls = 0;
    std::vector<std::string> launched;
    for (const ordered_json& g : games) {
        const std::string name = g["name"].get<std::string>();
        SCOPED_TRACE(name);
        names.insert(name);
        std::vector<std::string> keys;
        // The keys are collected in stored order, so a key in the wrong place fails as well as a
        // missing or extra one. cap and launch are optional and come last, in that order.
        for (const auto& [k, v] : g.items())
            keys.push_back(k);
        std::vector<std::string> want = { "name", "appid", "base", "cpu", "ram", "vram" };
        if (g.contains("cap"))
            want.push_back("cap");
        if (g.contains("launch"))
            want.push_back("launch");
        EXPECT_EQ(keys, want);

        // A null app id may repeat and is only counted; a real one must be unique, or one game
        // would hide another in the index by app id.
        if (g["appid"].is_null())
            ++nulls;
        else
            EXPECT_TRUE(appids.insert(g["appid"].get<long long>()).second);
        EXPECT_TRUE(g["base"].is_number_integer());
        EXPECT_GE(g["base"].get<double>(), 40);
        EXPECT_LE(g["base"].get<double>(), 320);
        EXPECT_GE(g["cpu"].get<double>(), 0.2);
        EXPECT_LE(g["cpu"].get<double>(), 0.85);
        EXPECT_GE(g["ram"].get<int>(), 4);
        EXPECT_LE(g["ram"].get<int>(), 16);
        EXPECT_GE(g["vram"].get<int>(), 1);
        EXPECT_LE(g["vram"].get<int>(), 8);
        if (g.contains("cap")) {
            ++caps;
            EXPECT_TRUE(g["cap"].is_number_integer());
        }
        if (g.contains("launch"))
            launched.push_back(name + ": " + g["launch"].get<std::string>());
    }
    EXPECT_EQ(names.size(), 201u);
    EXPECT_EQ(nulls, 15);
    EXPECT_EQ(caps, 29);
    EXPECT_EQ(launched, (std::vector<std::string> { "Counter-Strike 2: -novid +fps_max 0", "Dota 2: -novid -high" }));
}

// Whole rows are compared, so an added cap or a reordered key fails as much as a changed number.
TEST(GamesDb, RowsWithFixedFiguresAreExact)
{
    const char* rows = R"json([
        {"name": "Counter-Strike 2", "appid": 730, "base": 240, "cpu": 0.75, "ram": 8, "vram": 4, "launch": "-novid +fps_max 0"},
        {"name": "Dota 2", "appid": 570, "base": 170, "cpu": 0.7, "ram": 8, "vram": 3, "launch": "-novid -high"},
        {"name": "Valorant", "appid": null, "base": 300, "cpu": 0.8, "ram": 8, "vram": 2},
        {"name": "Fortnite", "appid": null, "base": 120, "cpu": 0.5, "ram": 16, "vram": 4},
        {"name": "PUBG: Battlegrounds", "appid": 578080, "base": 110, "cpu": 0.5, "ram": 16, "vram": 4},
        {"name": "Apex Legends", "appid": 1172470, "base": 130, "cpu": 0.45, "ram": 8, "vram": 4},
        {"name": "Rust", "appid": 252490, "base": 80, "cpu": 0.6, "ram": 16, "vram": 6},
        {"name": "GTA V", "appid": 271590, "base": 120, "cpu": 0.55, "ram": 8, "vram": 4},
        {"name": "Red Dead Redemption 2", "appid": 1174180, "base": 62, "cpu": 0.3, "ram": 12, "vram": 6},
        {"name": "Cyberpunk 2077", "appid": 1091500, "base": 65, "cpu": 0.3, "ram": 16, "vram": 8},
        {"name": "Elden Ring", "appid": 1245620, "base": 70, "cpu": 0.35, "ram": 16, "vram": 6, "cap": 60},
        {"name": "Starfield", "appid": 1716740, "base": 45, "cpu": 0.5, "ram": 16, "vram": 8},
        {"name": "Black Myth: Wukong", "appid": 2358720, "base": 45, "cpu": 0.25, "ram": 16, "vram": 8},
        {"name": "Team Fortress 2", "appid": 440, "base": 250, "cpu": 0.75, "ram": 4, "vram": 1},
        {"name": "Terraria", "appid": 105600, "base": 60, "cpu": 0.5, "ram": 4, "vram": 1, "cap": 60},
        {"name": "Minecraft (Java)", "appid": null, "base": 200, "cpu": 0.7, "ram": 8, "vram": 2},
        {"name": "Titanfall 2", "appid": 1237970, "base": 144, "cpu": 0.35, "ram": 8, "vram": 4, "cap": 144},
        {"name": "Minecraft (Bedrock)", "appid": null, "base": 250, "cpu": 0.6, "ram": 8, "vram": 2},
        {"name": "Half-Life: Alyx", "appid": 546560, "base": 90, "cpu": 0.4, "ram": 16, "vram": 6, "cap": 90},
        {"name": "Stardew Valley", "appid": 413150, "base": 60, "cpu": 0.3, "ram": 4, "vram": 1, "cap": 60}
    ])json";
    for (const ordered_json& want : ordered_json::parse(rows)) {
        SCOPED_TRACE(want["name"].get<std::string>());
        const ordered_json* got = nullptr;
        // The search goes on after a match, which does no harm because the names in the table are
        // unique.
        for (const ordered_json& g : GAMES())
            if (g["name"] == want["name"])
                got = &g;
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got, want);
    }
}

// Of the 201 rows 15 have no app id, which leaves 186 in that index. An id that is not in it, 0
// included, gives a null pointer, so the result must be checked before use.
TEST(GamesDb, IndexesFindRowsByAppidAndByNameKey)
{
    EXPECT_EQ(GAMES_BY_APPID().size(), 186u);
    for (const auto& [appid, g] : GAMES_BY_APPID())
        EXPECT_EQ((*g)["appid"], appid);
    EXPECT_EQ((*game_by_appid(730))["name"], "Counter-Strike 2");
    EXPECT_EQ(game_by_appid(0), nullptr);
    EXPECT_EQ(game_by_appid(1), nullptr);

    // Only the two Minecraft rows share a key, and the later one keeps it.
    EXPECT_EQ(GAMES_BY_NAME().size(), 200u);
    struct Case {
        const char* lookup;
        const char* name;  // nullptr: no row
    };
    const Case cases[] = {
        { "minecraft", "Minecraft (Bedrock)" },
        // The name is looked up whole: only the index keys are cut before " (".
        { "minecraft (java)", nullptr },
        { "resident evil 4 (2005)", nullptr },
        { "elden ring", "Elden Ring" },
        { "warhammer 40,000: space marine 2", "Warhammer 40,000: Space Marine 2" },
        { "world of tanks / мир танков", "World of Tanks / Мир танков" },
        // Lower-cased by a caller that knows only ASCII.
        { "world of tanks / Мир танков", "World of Tanks / Мир танков" },
        { "god of war ragnarök", "God of War Ragnarök" },
        { "elden", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup);
        // The caller lower-cases the name; non-ASCII letters may keep their case, as the row with
        // a capital М shows.
        const ordered_json* g = game_by_name(c.lookup);
        if (c.name == nullptr) {
            EXPECT_EQ(g, nullptr);
            continue;
        }
        ASSERT_NE(g, nullptr);
        EXPECT_EQ((*g)["name"], c.name);
    }
    // The key is in lower case and stops before " (", which is why both Minecraft editions end up
    // under one key.
    EXPECT_EQ(name_key("Minecraft (Java)"), "minecraft");
}
