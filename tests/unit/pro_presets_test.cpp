#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/games/pro_presets.h"

using namespace vorlix::pro_presets;

TEST(ProPresets, CatalogueKeepsItsOrderFactorsAndRows)
{
    struct Expected {
        std::string_view key;
        std::optional<long long> appid;
        double mult;
        std::size_t rows;
    };
    const Expected expected[] = { { "cs2", 730, 1.25, 13 }, { "apex", 1172470, 1.6, 14 }, { "deadlock", 1422450, 1.45, 13 },
        { "valorant", std::nullopt, 1.5, 12 }, { "fortnite", std::nullopt, 1.9, 11 }, { "pubg", 578080, 1.6, 11 } };
    ASSERT_EQ(PRO().size(), std::size(expected));
    for (std::size_t i = 0; i < PRO().size(); ++i) {
        const auto& p = PRO()[i];
        EXPECT_EQ(p.key, expected[i].key);
        EXPECT_EQ(p.match.appid, expected[i].appid) << p.key;
        EXPECT_EQ(p.fps_mult, expected[i].mult) << p.key;
        EXPECT_EQ(p.settings.size(), expected[i].rows) << p.key;
        EXPECT_TRUE(p.url.starts_with("https://")) << p.key;
        for (const auto& row : p.settings)
            EXPECT_TRUE(row.kind == "vis" || row.kind == "fps" || row.kind == "keep") << p.key << " " << row.name;
    }
    EXPECT_TRUE(PRO()[0].source.starts_with("сводка настроек 40 профи ("));
    for (std::size_t i = 1; i < PRO().size(); ++i)
        EXPECT_TRUE(PRO()[i].source.starts_with("гайд ")) << PRO()[i].key;
    const auto& last = PRO()[0].settings.back();
    EXPECT_EQ(last.name, "Разрешение");
    EXPECT_EQ(last.value, "1280×960 (4:3) — у ~75% профи");
    EXPECT_EQ(PRO()[0].settings[10].note, "");
}

TEST(ProPresets, FindByAppidThenByNameOrPrefix)
{
    struct Case {
        std::optional<long long> appid;
        std::optional<std::string_view> name;
        const char* key; // nullptr: no preset
    };
    const Case cases[] = {
        { 730, "whatever", "cs2" },
        { std::nullopt, "Counter-Strike 2", "cs2" },
        { std::nullopt, "PUBG: BATTLEGROUNDS", "pubg" },
        { std::nullopt, "Pubg Lite", "pubg" },
        { std::nullopt, "Fortnite", "fortnite" },
        { std::nullopt, "Fortnite Battle Royale", "fortnite" },
        { std::nullopt, "VALORANT", "valorant" },
        { 0, "Half-Life", nullptr },
        { 0, std::nullopt, nullptr },
        { std::nullopt, "", nullptr },
        // The appid is pubg's, the name cs2's: the earlier preset in the catalogue wins.
        { 578080, "Counter-Strike 2", "cs2" },
        // A name that only contains a preset's name does not match.
        { std::nullopt, "The Deadlock Affair", nullptr },
    };
    for (const auto& c : cases) {
        const Preset* p = find(c.appid, c.name);
        std::string label = std::string(c.name.value_or("(null)"));
        if (c.key == nullptr)
            EXPECT_EQ(p, nullptr) << label;
        else
            EXPECT_TRUE(p != nullptr && p->key == c.key) << label;
    }
}
