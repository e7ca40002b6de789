#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/games/mode_rules.h"

using namespace vorlix::bench;
namespace pro_presets = vorlix::pro_presets;

namespace {

constexpr long long CS2 = 730, DOTA = 570, WITCHER = 292030;
const Display HZ60 { 60, 1920, 1080 };
const Display HZ144 { 144, 1920, 1080 };

const Mode& mode(const Modes& m, const std::string& id)
{
    for (const auto& x : m.modes)
        if (x.id == id)
            return x;
    ADD_FAILURE() << "no mode " << id;
    static const Mode none;
    return none;
}

std::vector<std::string> ids(const Modes& m)
{
    std::vector<std::string> out;
    for (const auto& x : m.modes)
        out.push_back(x.id);
    return out;
}

} // namespace

TEST(GameModes, KindAndAutomaticTargetFollowTheMonitor)
{
    EXPECT_EQ(game_type(CS2), "esports");
    EXPECT_EQ(game_type(DOTA), "moba");
    EXPECT_EQ(game_type(WITCHER), "normal");
    EXPECT_EQ(game_type(std::nullopt), "normal");

    struct Case {
        std::optional<long long> appid;
        long long hz;
        double fps1080;
        long long target;
    };
    const Case cases[] = {
        { WITCHER, 60, 200, 60 }, { CS2, 60, 200, 60 }, { CS2, 165, 200, 165 }, { DOTA, 165, 200, 144 },
        { WITCHER, 165, 109, 75 }, { WITCHER, 165, 110, 90 }, { CS2, 360, 500, 240 }, { WITCHER, 99, 500, 60 },
        { WITCHER, 100, 50, 75 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(auto_target(c.appid, c.hz, c.fps1080), c.target) << c.hz << " Hz, " << c.fps1080;
}

TEST(GameModes, RecommendClimbsTheLadderToTheTarget)
{
    // 50 FPS against 60: ultra 39, high 50, high with upscaling 70.
    auto r = recommend(50, 35, WITCHER, HZ60, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(r.preset, "Высокие");
    EXPECT_EQ(r.upscale, "DLSS «Качество»");
    EXPECT_EQ(r.fps, 70);
    EXPECT_EQ(r.target, 60);
    EXPECT_TRUE(r.enough);
    EXPECT_FALSE(r.competitive);
    EXPECT_EQ(r.res, "1080p");
    ASSERT_EQ(r.table.size(), 4u);
    EXPECT_EQ(r.table[0].preset, "Ультра");
    EXPECT_EQ(r.table[0].f1080, 39);
    EXPECT_EQ(r.table[0].f1440, 27); // 27.3
    EXPECT_EQ(r.table[2].f1080, 68); // 67.5, halves to even
    EXPECT_EQ(r.tips.size(), 4u);
    EXPECT_EQ(recommend(50, 35, WITCHER, HZ60, "Radeon RX 6600").upscale, "FSR «Качество»");

    // The same estimates for an esports game skip the upscaling rows.
    auto e = recommend(50, 35, CS2, HZ60, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(e.preset, "Средние");
    EXPECT_EQ(e.fps, 68);
    EXPECT_EQ(e.upscale, "");
    EXPECT_TRUE(e.competitive);
    EXPECT_EQ(e.kind, "esports");
    EXPECT_EQ(e.tips.front(), "Тени — низкие (меньше задержка и лучше видно врагов)");
}

TEST(GameModes, RecommendTakesTheLastRowWhenNothingReachesTheTarget)
{
    auto r = recommend(20, 10, WITCHER, HZ60, "rtx");
    EXPECT_EQ(r.preset, "Низкие");
    EXPECT_EQ(r.upscale, "DLSS «Качество»");
    EXPECT_EQ(r.fps, 48);
    EXPECT_FALSE(r.enough);
    auto e = recommend(20, 10, CS2, HZ60, "rtx");
    EXPECT_EQ(e.preset, "Низкие");
    EXPECT_EQ(e.upscale, "");
    EXPECT_EQ(e.fps, 36);
}

TEST(GameModes, WideMonitorUsesThe1440pEstimateAndAGivenTargetWins)
{
    auto r = recommend(120, 70, WITCHER, { 144, 2560, 1440 }, "GTX 1080");
    EXPECT_EQ(r.res, "1440p");
    EXPECT_EQ(r.target, 90);
    EXPECT_EQ(r.preset, "Высокие"); // 70 × 1.4 = 98
    EXPECT_EQ(r.upscale, "FSR «Качество»");
    EXPECT_EQ(r.fps, 98);
    EXPECT_EQ(recommend(120, 70, WITCHER, HZ144, "", 100).target, 100);
    EXPECT_EQ(recommend(120, 70, WITCHER, HZ144, "", 0).target, 90);
}

TEST(GameModes, NormalGameModesAddUpscalingOnlyWhenShort)
{
    // 144 Hz, 2560 wide, 120 / 70: target 90, base 70.
    auto m = modes(120, 70, WITCHER, { 144, 2560, 1440 }, "NVIDIA GeForce RTX 4070");
    EXPECT_EQ(m.kind, "normal");
    EXPECT_EQ(m.target, 90);
    EXPECT_EQ(ids(m), (std::vector<std::string> { "quality", "balance", "fps" }));
    const auto& q = mode(m, "quality");
    EXPECT_EQ(q.fps, 76); // 54.6 × 1.4
    EXPECT_EQ(q.desc, "Ультра + DLSS «Качество» — самая красивая картинка");
    EXPECT_EQ(q.icon, "palette");
    EXPECT_EQ(q.win, "balance");
    EXPECT_FALSE(q.ok);
    const auto& f = mode(m, "fps");
    EXPECT_EQ(f.fps, 126); // 126 ≥ 117: no upscaling
    EXPECT_EQ(f.desc, "Низкие — максимум кадров");
    EXPECT_EQ(f.win, "fps");
    EXPECT_TRUE(f.ok);
    const auto& b = mode(m, "balance");
    EXPECT_EQ(b.fps, 98);
    EXPECT_EQ(b.desc, "«Высокие» + DLSS «Качество» — плавные 90 FPS");
    EXPECT_EQ(b.settings.front(), "Текстуры — высокие");

    // Slow PC: the FPS mode needs the upscaler, the quality mode too.
    auto slow = modes(40, 30, WITCHER, HZ60, "Radeon");
    EXPECT_EQ(mode(slow, "fps").desc, "Низкие + FSR «Баланс» — максимум кадров");
    EXPECT_EQ(mode(slow, "fps").fps, 94); // 72 × 1.3 = 93.6
    EXPECT_EQ(mode(slow, "quality").desc, "Ультра + FSR «Качество» — самая красивая картинка");
    // Fast PC: quality without upscaling.
    EXPECT_EQ(mode(modes(200, 150, WITCHER, HZ60, ""), "quality").desc, "Ультра — самая красивая картинка");
}

TEST(GameModes, CompetitiveModesWithAndWithoutAProPreset)
{
    const auto* cs2 = pro_presets::find(CS2, "Counter-Strike 2");
    ASSERT_NE(cs2, nullptr);
    auto m = modes(200, 150, CS2, HZ144, "rtx", cs2);
    EXPECT_EQ(m.kind, "esports");
    EXPECT_EQ(m.target, 144);
    EXPECT_EQ(ids(m), (std::vector<std::string> { "pro", "fps", "rec", "quality" }));
    const auto& pro = mode(m, "pro");
    EXPECT_EQ(pro.fps, 250);
    EXPECT_EQ(pro.icon, "star");
    EXPECT_EQ(pro.win, "fps");
    ASSERT_EQ(pro.settings.size(), 13u);
    EXPECT_EQ(pro.settings.front(), "Усиление контраста игроков — Вкл.");
    EXPECT_EQ(mode(m, "fps").fps, 360);
    // 200 × 0.78 = 156 reaches 144 already.
    EXPECT_EQ(mode(m, "rec").fps, 156);
    EXPECT_EQ(mode(m, "rec").desc, "Пресет «Ультра» — держит цель 144 FPS");
    EXPECT_EQ(mode(m, "quality").fps, 156);
    EXPECT_EQ(mode(m, "quality").desc, "Максимальная красота");

    // A base from elsewhere (the CS2 config's resolution) replaces the monitor's estimate.
    auto over = modes(200, 150, CS2, HZ144, "rtx", cs2, 100);
    EXPECT_EQ(mode(over, "pro").fps, 125);
    EXPECT_EQ(mode(over, "rec").desc, "Пресет «Низкие» — держит цель 144 FPS");
    EXPECT_EQ(mode(over, "rec").fps, 180);
    EXPECT_FALSE(mode(over, "quality").ok);

    auto moba = modes(100, 80, DOTA, HZ144, "");
    EXPECT_EQ(moba.kind, "moba");
    EXPECT_EQ(ids(moba), (std::vector<std::string> { "fps", "rec", "quality" }));
    // Medium gives 135 < 144, so low.
    EXPECT_EQ(mode(moba, "rec").desc, "Пресет «Низкие» — держит цель 144 FPS");
}
