// The constant tables of games_db: the two rating tables, the reference PCs, the upgrade
// suggestions and the games database. Plain structs, turned into JSON once at first use,
// keep this file quick to compile.
#include <array>
#include <nlohmann/json.hpp>

#include "core/games/db.h"

using nlohmann::ordered_json;

namespace vorlix::games_db {

namespace {

// Keys are fragments searched for inside a normalised device name; the order matters only
// as the tie-break among keys of equal length.
constexpr ScoreKey GPU_TABLE[] = {
    { "rtx 5090", 330 }, { "rtx 5080", 250 }, { "rtx 5070 ti", 215 }, { "rtx 5070", 175 },
    { "rtx 5060 ti", 140 }, { "rtx 5060", 125 }, { "rtx 4090", 290 }, { "rtx 4080 super", 232 },
    { "rtx 4080", 225 }, { "rtx 4070 ti super", 200 }, { "rtx 4070 ti", 190 }, { "rtx 4070 super", 175 },
    { "rtx 4070", 155 }, { "rtx 4060 ti", 125 }, { "rtx 4060", 105 }, { "rtx 4050", 85 },
    { "rtx 3090 ti", 190 }, { "rtx 3090", 175 }, { "rtx 3080 ti", 170 }, { "rtx 3080", 160 },
    { "rtx 3070 ti", 135 }, { "rtx 3070", 128 }, { "rtx 3060 ti", 117 }, { "rtx 3060", 100 },
    { "rtx 3050", 70 }, { "rtx 2080 ti", 135 }, { "rtx 2080 super", 118 }, { "rtx 2080", 112 },
    { "rtx 2070 super", 106 }, { "rtx 2070", 95 }, { "rtx 2060 super", 90 }, { "rtx 2060", 80 },
    { "gtx 1660 super", 70 }, { "gtx 1660 ti", 70 }, { "gtx 1660", 63 }, { "gtx 1650 super", 55 },
    { "gtx 1650", 44 }, { "gtx 1080 ti", 98 }, { "gtx 1080", 78 }, { "gtx 1070 ti", 73 },
    { "gtx 1070", 67 }, { "gtx 1060", 50 }, { "gtx 1050 ti", 32 }, { "gtx 1050", 26 },
    { "gtx 970", 42 }, { "gtx 960", 28 }, { "rx 9070 xt", 230 }, { "rx 9070", 205 },
    { "rx 9060 xt", 135 }, { "rx 7900 xtx", 240 }, { "rx 7900 xt", 210 }, { "rx 7900 gre", 180 },
    { "rx 7800 xt", 170 }, { "rx 7700 xt", 145 }, { "rx 7600 xt", 110 }, { "rx 7600", 105 },
    { "rx 6950 xt", 185 }, { "rx 6900 xt", 175 }, { "rx 6800 xt", 165 }, { "rx 6800", 145 },
    { "rx 6750 xt", 125 }, { "rx 6700 xt", 120 }, { "rx 6650 xt", 105 }, { "rx 6600 xt", 100 },
    { "rx 6600", 90 }, { "rx 6500 xt", 48 }, { "rx 5700 xt", 90 }, { "rx 5700", 82 },
    { "rx 5600 xt", 78 }, { "rx 5500 xt", 52 }, { "rx 590", 50 }, { "rx 580", 47 },
    { "rx 570", 41 }, { "arc b580", 112 }, { "arc b570", 98 }, { "arc a770", 95 },
    { "arc a750", 88 }, { "arc a580", 78 }, { "arc a380", 35 }, { "gtx 980 ti", 62 },
    { "gtx 980", 52 }, { "gtx 780 ti", 34 }, { "gtx 780", 30 }, { "gtx 770", 24 },
    { "gtx 760", 20 }, { "gtx 750 ti", 18 }, { "gtx 750", 15 }, { "gtx 680", 24 },
    { "gtx 670", 21 }, { "gtx 660 ti", 18 }, { "gtx 660", 16 }, { "gtx 650 ti", 11 },
    { "gtx 650", 8 }, { "gtx 950", 22 }, { "gtx 1630", 20 }, { "gt 1030", 10 },
    { "gt 730", 4 }, { "gtx 580", 12 }, { "gtx 560", 9 }, { "gtx 460", 7 },
    { "rx 6400", 35 }, { "rx 560", 25 }, { "rx 550", 15 }, { "rx 480", 46 },
    { "rx 470", 40 }, { "rx 460", 22 }, { "rx vega 64", 72 }, { "rx vega 56", 65 },
    { "vega 64", 72 }, { "vega 56", 65 }, { "radeon vii", 85 }, { "r9 fury", 50 },
    { "r9 390", 42 }, { "r9 290x", 40 }, { "r9 290", 38 }, { "r9 380", 30 },
    { "r9 280x", 30 }, { "r9 280", 27 }, { "r9 270x", 22 }, { "r9 270", 20 },
    { "r7 370", 20 }, { "r7 260x", 13 }, { "hd 7970", 28 }, { "hd 7950", 25 },
    { "hd 7870", 20 }, { "hd 7850", 17 }, { "hd 7770", 11 }, { "hd 6870", 12 },
    { "hd 5870", 9 }, { "arc a310", 25 }, { "intel hd", 3 }, { "intel uhd", 6 },
    { "radeon 890m", 42 }, { "radeon 780m", 35 }, { "radeon 760m", 28 }, { "radeon 680m", 30 },
    { "arc graphics", 30 }, { "iris xe", 14 }, { "vega 8", 13 }, { "vega 7", 12 },
    { "uhd graphics", 8 }, { "radeon graphics", 15 },
};

constexpr ScoreKey CPU_TABLE[] = {
    { "ryzen 7 9800x3d", 165 }, { "ryzen 9 9950x3d", 165 }, { "ryzen 7 7800x3d", 150 }, { "ryzen 9 9950x", 140 },
    { "ryzen 9 9900x", 136 }, { "ryzen 7 9700x", 130 }, { "ryzen 5 9600x", 125 }, { "ryzen 9 7950x", 132 },
    { "ryzen 9 7900x", 128 }, { "ryzen 7 7700x", 125 }, { "ryzen 7 7700", 122 }, { "ryzen 5 7600x", 120 },
    { "ryzen 5 7600", 116 }, { "ryzen 5 7500f", 112 }, { "ryzen 7 5800x3d", 125 }, { "ryzen 7 5700x3d", 118 },
    { "ryzen 9 5950x", 110 }, { "ryzen 9 5900x", 108 }, { "ryzen 7 5800x", 105 }, { "ryzen 7 5700x", 102 },
    { "ryzen 7 5700", 95 }, { "ryzen 5 5600x", 100 }, { "ryzen 5 5600", 97 }, { "ryzen 5 5500", 87 },
    { "ryzen 7 3700x", 85 }, { "ryzen 5 3600", 80 }, { "ryzen 5 2600", 64 }, { "ryzen 5 1600", 55 },
    { "ryzen 3 3200g", 50 }, { "ryzen 5 5600g", 88 }, { "ryzen 7 5700g", 92 }, { "ryzen 5 3600x", 82 },
    { "ryzen 5 3500", 72 }, { "ryzen 3 3300x", 76 }, { "ryzen 3 3100", 62 }, { "ryzen 7 2700x", 66 },
    { "ryzen 7 2700", 62 }, { "ryzen 5 2600x", 66 }, { "ryzen 5 2400g", 50 }, { "ryzen 7 1700", 56 },
    { "ryzen 5 1500x", 48 }, { "ryzen 5 1400", 44 }, { "ryzen 3 1300x", 42 }, { "ryzen 3 1200", 40 },
    { "fx-9590", 32 }, { "fx-8350", 28 }, { "fx-8320", 26 }, { "fx-6300", 22 },
    { "fx-4300", 16 }, { "phenom ii x4", 14 }, { "phenom ii x6", 18 }, { "athlon", 10 },
    { "ultra 9 285k", 135 }, { "ultra 7 265k", 130 }, { "ultra 5 245k", 120 }, { "i9-14900k", 140 },
    { "i7-14700k", 135 }, { "i5-14600k", 128 }, { "i5-14400", 110 }, { "i3-14100", 95 },
    { "i9-13900k", 138 }, { "i7-13700k", 130 }, { "i5-13600k", 125 }, { "i5-13600", 118 },
    { "i5-13400", 106 }, { "i3-13100", 93 }, { "i9-12900k", 125 }, { "i7-12700k", 120 },
    { "i7-12700", 115 }, { "i5-12600k", 115 }, { "i5-12600", 108 }, { "i5-12400", 102 },
    { "i3-12100", 92 }, { "i9-11900k", 98 }, { "i7-11700k", 94 }, { "i5-11600k", 92 },
    { "i5-11400", 87 }, { "i9-10900k", 92 }, { "i7-10700k", 88 }, { "i7-10700", 85 },
    { "i5-10600k", 82 }, { "i5-10400", 76 }, { "i3-10100", 64 }, { "i9-9900k", 86 },
    { "i7-9700k", 82 }, { "i5-9600k", 74 }, { "i5-9400", 66 }, { "i7-8700k", 76 },
    { "i7-8700", 72 }, { "i5-8400", 61 }, { "i5-8600k", 68 }, { "i5-9600", 72 },
    { "i3-9100", 54 }, { "i3-8100", 46 }, { "i7-6700k", 58 }, { "i5-6600k", 48 },
    { "i5-6500", 44 }, { "i5-6400", 40 }, { "i3-6100", 36 }, { "i5-7600k", 52 },
    { "i5-7400", 46 }, { "i7-4770k", 46 }, { "i7-4770", 44 }, { "i7-4790k", 48 },
    { "i5-4690k", 42 }, { "i5-4690", 40 }, { "i5-4670k", 40 }, { "i5-4590", 38 },
    { "i5-4460", 36 }, { "i5-4440", 34 }, { "i3-4170", 26 }, { "i3-4160", 25 },
    { "i3-4130", 24 }, { "i7-3770k", 40 }, { "i7-3770", 38 }, { "i5-3570k", 34 },
    { "i5-3470", 32 }, { "i5-3450", 31 }, { "i7-2600k", 34 }, { "i7-2600", 32 },
    { "i5-2500k", 30 }, { "i5-2400", 27 }, { "i3-2100", 18 }, { "i7-920", 18 },
    { "core 2 quad", 10 }, { "core 2 duo", 6 }, { "i7-5820k", 46 }, { "i7-5960x", 50 },
    { "i7-6800k", 52 }, { "i7-7700k", 62 }, { "i5-11600", 90 }, { "i5-10600", 80 },
    { "i5-10500", 76 }, { "i7-9700", 80 }, { "i9-9900", 84 }, { "i7-7700", 59 },
    { "i5-7500", 50 }, { "i5-6600", 46 }, { "i7-6700", 55 }, { "i7-4790", 45 },
};

constexpr ReferencePc REFERENCE_TABLE[] = {
    { "Офисный ПК со встройкой", "uhd graphics", "i5-10400" },
    { "Бюджетный", "gtx 1650", "ryzen 5 3600" },
    { "Старый игровой", "gtx 1060", "i5-8400" },
    { "Средний 2021", "rtx 3060", "ryzen 5 5600x" },
    { "Популярный 2025", "rtx 4060", "i5-12400" },
    { "Хороший", "rtx 4070 super", "ryzen 7 7700" },
    { "Мощный", "rtx 5070 ti", "ryzen 7 7800x3d" },
    { "Топовый", "rtx 5090", "ryzen 7 9800x3d" },
};

constexpr Upgrade GPU_UPGRADE_TABLE[] = {
    { 125, "RTX 5060 / Arc B580 / RX 7600" },
    { 140, "RTX 5060 Ti 16 ГБ / RX 9060 XT 16 ГБ" },
    { 175, "RTX 5070 / RX 9070" },
    { 220, "RTX 5070 Ti / RX 9070 XT" },
    { 250, "RTX 5080" },
};

constexpr Upgrade CPU_UPGRADE_TABLE[] = {
    { 100, "Ryzen 5 5600 / 5700X3D (если плата AM4) или i5-12400F" },
    { 116, "Ryzen 5 7600 / i5-14400F" },
    { 130, "Ryzen 7 9700X / i5-14600KF" },
    { 150, "Ryzen 7 7800X3D" },
    { 165, "Ryzen 7 9800X3D" },
};

struct GameRow {
    const char* name;
    long long appid;  // 0: the game has no Steam id
    int base;         // frames per second at 1080p with GPU 100 and CPU 100
    double cpu;       // share of the frame time spent on the processor
    int ram;          // GB of memory the game wants
    int vram;         // GB of video memory the game wants
    int cap;          // 0: the engine sets no frame-rate limit
    const char* launch;
};

// How the figures were chosen where they are ours: `base` is roughly what an RTX 3060 with
// a Ryzen 5 5600X gets at 1080p on high settings, from published benchmarks and the
// engine's reputation; a capped game keeps the rate it would reach without its limit, so
// weaker PCs still see a drop. `cpu` is high for e-sports, simulation and strategy games
// whose frame rate follows the processor (Arma 3, Paradox titles, Factorio), low for
// graphics-bound AAA and Unreal Engine 5 titles. `ram` and `vram` follow the published
// recommended requirements, lowered for old and 2D games that really need little.
constexpr GameRow GAME_TABLE[] = {
    //  name                                appid    base cpu   ram vram cap  launch
    { "Counter-Strike 2",                   730,     240, 0.75, 8,  4,   0,   "-novid +fps_max 0" },
    { "Dota 2",                             570,     170, 0.7,  8,  3,   0,   "-novid -high" },
    { "Valorant",                           0,       300, 0.8,  8,  2,   0,   nullptr },
    { "Fortnite",                           0,       120, 0.5,  16, 4,   0,   nullptr },
    { "PUBG: Battlegrounds",                578080,  110, 0.5,  16, 4,   0,   nullptr },
    { "Apex Legends",                       1172470, 130, 0.45, 8,  4,   0,   nullptr },
    { "Marvel Rivals",                      2767030, 75,  0.4,  16, 6,   0,   nullptr },
    { "Rust",                               252490,  80,  0.6,  16, 6,   0,   nullptr },
    { "Warframe",                           230410,  170, 0.55, 8,  3,   0,   nullptr },
    { "Helldivers 2",                       553850,  65,  0.55, 16, 6,   0,   nullptr },
    { "Call of Duty",                       1938090, 95,  0.4,  16, 6,   0,   nullptr },
    { "GTA V",                              271590,  120, 0.55, 8,  4,   0,   nullptr },
    { "Red Dead Redemption 2",              1174180, 62,  0.3,  12, 6,   0,   nullptr },
    { "Cyberpunk 2077",                     1091500, 65,  0.3,  16, 8,   0,   nullptr },
    { "The Witcher 3",                      292030,  85,  0.35, 8,  4,   0,   nullptr },
    { "Elden Ring",                         1245620, 70,  0.35, 16, 6,   60,  nullptr },
    { "Baldur's Gate 3",                    1086940, 80,  0.45, 16, 6,   0,   nullptr },
    { "Hogwarts Legacy",                    990080,  60,  0.35, 16, 8,   0,   nullptr },
    { "Forza Horizon 5",                    1551360, 95,  0.3,  16, 6,   0,   nullptr },
    { "Starfield",                          1716740, 45,  0.5,  16, 8,   0,   nullptr },
    { "Black Myth: Wukong",                 2358720, 45,  0.25, 16, 8,   0,   nullptr },
    { "Monster Hunter Wilds",               2246340, 45,  0.45, 16, 8,   0,   nullptr },
    { "Path of Exile 2",                    2694490, 90,  0.5,  16, 6,   0,   nullptr },
    { "Deadlock",                           1422450, 140, 0.65, 16, 4,   0,   nullptr },
    { "Mortal Kombat X",                    307780,  120, 0.4,  8,  2,   60,  nullptr },
    { "KovaaK's",                           824270,  300, 0.65, 8,  2,   0,   nullptr },
    { "Overwatch 2",                        2357570, 160, 0.55, 8,  4,   0,   nullptr },
    { "The Finals",                         2073850, 100, 0.5,  16, 6,   0,   nullptr },
    { "Delta Force",                        2507950, 120, 0.55, 16, 6,   0,   nullptr },
    { "Escape from Tarkov",                 0,       75,  0.7,  16, 6,   0,   nullptr },
    { "Battlefield 6",                      2807960, 85,  0.5,  16, 8,   0,   nullptr },
    { "ARC Raiders",                        1808500, 90,  0.45, 16, 6,   0,   nullptr },
    { "S.T.A.L.K.E.R. 2",                   1643320, 45,  0.45, 16, 8,   0,   nullptr },
    { "Kingdom Come: Deliverance II",       1771300, 70,  0.4,  16, 6,   0,   nullptr },
    { "Cities: Skylines II",                949230,  40,  0.55, 16, 8,   0,   nullptr },
    { "Palworld",                           1623730, 75,  0.45, 16, 6,   0,   nullptr },
    { "Lethal Company",                     1966720, 150, 0.55, 8,  2,   0,   nullptr },
    { "Sons of the Forest",                 1326470, 65,  0.45, 16, 6,   0,   nullptr },
    { "War Thunder",                        236390,  130, 0.45, 8,  4,   0,   nullptr },
    { "Team Fortress 2",                    440,     250, 0.75, 4,  1,   0,   nullptr },
    { "Terraria",                           105600,  60,  0.5,  4,  1,   60,  nullptr },
    { "Euro Truck Simulator 2",             227300,  110, 0.55, 8,  2,   0,   nullptr },
    { "Dead by Daylight",                   381210,  130, 0.4,  8,  4,   120, nullptr },
    { "Rainbow Six Siege X",                359550,  220, 0.6,  8,  4,   0,   nullptr },
    { "Minecraft (Java)",                   0,       200, 0.7,  8,  2,   0,   nullptr },
    { "Left 4 Dead 2",                      550,     260, 0.75, 4,  1,   0,   nullptr },
    { "Garry's Mod",                        4000,    180, 0.8,  8,  2,   0,   nullptr },
    { "Portal 2",                           620,     280, 0.7,  4,  1,   0,   nullptr },
    { "Destiny 2",                          1085660, 120, 0.45, 8,  4,   0,   nullptr },
    { "Battlefield 2042",                   1517290, 80,  0.55, 16, 8,   0,   nullptr },
    { "Battlefield V",                      1238810, 110, 0.45, 12, 4,   0,   nullptr },
    { "Battlefield 1",                      1238840, 130, 0.45, 8,  4,   0,   nullptr },
    { "Titanfall 2",                        1237970, 144, 0.35, 8,  4,   144, nullptr },
    { "Halo Infinite",                      1240440, 85,  0.45, 16, 6,   0,   nullptr },
    { "Halo: The Master Chief Collection",  976730,  200, 0.55, 8,  2,   0,   nullptr },
    { "Gears 5",                            1097840, 90,  0.3,  8,  4,   0,   nullptr },
    { "Hunt: Showdown 1896",                594650,  80,  0.4,  16, 6,   0,   nullptr },
    { "Squad",                              393380,  60,  0.65, 16, 6,   0,   nullptr },
    { "Hell Let Loose",                     686810,  75,  0.55, 12, 6,   0,   nullptr },
    { "Insurgency: Sandstorm",              581320,  100, 0.5,  8,  4,   0,   nullptr },
    { "Ready or Not",                       1144200, 80,  0.45, 16, 6,   0,   nullptr },
    { "PAYDAY 2",                           218620,  150, 0.7,  4,  2,   0,   nullptr },
    { "PAYDAY 3",                           1272080, 85,  0.45, 16, 6,   0,   nullptr },
    { "Arma 3",                             107410,  60,  0.85, 8,  4,   0,   nullptr },
    { "Arma Reforger",                      1874880, 65,  0.65, 16, 6,   0,   nullptr },
    { "DayZ",                               221100,  85,  0.65, 12, 4,   0,   nullptr },
    { "SCUM",                               513710,  60,  0.5,  16, 6,   0,   nullptr },
    { "Paladins",                           444090,  200, 0.6,  6,  2,   0,   nullptr },
    { "SMITE 2",                            2437170, 90,  0.45, 16, 6,   0,   nullptr },
    { "NARAKA: BLADEPOINT",                 1203220, 110, 0.5,  16, 4,   0,   nullptr },
    { "Rocket League",                      252950,  250, 0.65, 8,  2,   0,   nullptr },
    { "Brawlhalla",                         291550,  300, 0.6,  4,  1,   144, nullptr },
    { "Fall Guys",                          1097150, 160, 0.5,  8,  2,   120, nullptr },
    { "Among Us",                           945360,  320, 0.5,  4,  1,   144, nullptr },
    { "Phasmophobia",                       739630,  110, 0.45, 8,  4,   0,   nullptr },
    { "Content Warning",                    2881650, 140, 0.5,  8,  2,   0,   nullptr },
    { "R.E.P.O.",                           3241660, 140, 0.55, 8,  2,   0,   nullptr },
    { "PEAK",                               3527290, 130, 0.5,  8,  4,   0,   nullptr },
    { "Sea of Thieves",                     1172620, 95,  0.35, 8,  4,   0,   nullptr },
    { "World of Warships",                  552990,  140, 0.55, 8,  2,   0,   nullptr },
    { "Tom Clancy's The Division 2",        2221490, 85,  0.35, 8,  4,   0,   nullptr },
    { "Ghost Recon Breakpoint",             2231380, 70,  0.35, 8,  6,   0,   nullptr },
    { "Warhammer 40,000: Space Marine 2",   2183900, 70,  0.5,  16, 8,   0,   nullptr },
    { "DOOM Eternal",                       782330,  170, 0.35, 8,  6,   0,   nullptr },
    { "DOOM: The Dark Ages",                3017860, 55,  0.3,  16, 8,   0,   nullptr },
    { "Path of Exile",                      238960,  140, 0.65, 8,  2,   0,   nullptr },
    { "Lost Ark",                           1599340, 120, 0.6,  16, 4,   0,   nullptr },
    { "New World: Aeternum",                1063730, 70,  0.55, 16, 6,   0,   nullptr },
    { "Black Desert",                       582660,  85,  0.55, 8,  4,   0,   nullptr },
    { "The Elder Scrolls Online",           306130,  100, 0.65, 8,  4,   0,   nullptr },
    { "Final Fantasy XIV Online",           39210,   120, 0.55, 8,  4,   0,   nullptr },
    { "Diablo IV",                          2344520, 110, 0.4,  16, 6,   0,   nullptr },
    { "Once Human",                         2139460, 70,  0.5,  16, 6,   0,   nullptr },
    { "Throne and Liberty",                 0,       70,  0.5,  16, 6,   0,   nullptr },
    { "Albion Online",                      0,       160, 0.65, 4,  1,   0,   nullptr },
    { "World of Warcraft",                  0,       120, 0.7,  8,  4,   0,   nullptr },
    { "League of Legends",                  0,       280, 0.75, 4,  2,   0,   nullptr },
    { "World of Tanks / Мир танков",        0,       150, 0.55, 8,  4,   0,   nullptr },
    { "Genshin Impact",                     0,       110, 0.45, 8,  4,   60,  nullptr },
    { "Honkai: Star Rail",                  0,       130, 0.4,  8,  4,   120, nullptr },
    { "Wuthering Waves",                    0,       90,  0.45, 16, 6,   120, nullptr },
    { "Zenless Zone Zero",                  0,       120, 0.4,  8,  4,   120, nullptr },
    { "Roblox",                             0,       200, 0.7,  8,  2,   0,   nullptr },
    { "Minecraft (Bedrock)",                0,       250, 0.6,  8,  2,   0,   nullptr },
    { "God of War",                         1593500, 80,  0.3,  8,  6,   0,   nullptr },
    { "God of War Ragnarök",                2322010, 75,  0.3,  16, 8,   0,   nullptr },
    { "Marvel's Spider-Man Remastered",     1817070, 85,  0.5,  16, 6,   0,   nullptr },
    { "Horizon Zero Dawn",                  1151640, 85,  0.35, 16, 6,   0,   nullptr },
    { "Ghost of Tsushima",                  2215430, 75,  0.3,  16, 8,   0,   nullptr },
    { "Days Gone",                          1259420, 90,  0.35, 16, 6,   0,   nullptr },
    { "Detroit: Become Human",              1222140, 65,  0.3,  12, 6,   0,   nullptr },
    { "Death Stranding",                    1850570, 100, 0.3,  8,  6,   0,   nullptr },
    { "The Last of Us Part I",              1888930, 55,  0.4,  16, 8,   0,   nullptr },
    { "Uncharted: Legacy of Thieves",       1659420, 70,  0.35, 16, 6,   0,   nullptr },
    { "Star Wars Jedi: Survivor",           1774580, 50,  0.5,  16, 8,   0,   nullptr },
    { "Resident Evil 4",                    2050650, 90,  0.35, 16, 8,   0,   nullptr },
    { "Resident Evil Village",              1196590, 110, 0.35, 16, 6,   0,   nullptr },
    { "Devil May Cry 5",                    601150,  180, 0.4,  8,  4,   0,   nullptr },
    { "Sekiro: Shadows Die Twice",          814380,  100, 0.4,  8,  4,   60,  nullptr },
    { "Dark Souls III",                     374320,  130, 0.4,  8,  3,   60,  nullptr },
    { "Lies of P",                          1627720, 110, 0.35, 16, 6,   0,   nullptr },
    { "Stellar Blade",                      3489700, 90,  0.3,  16, 6,   0,   nullptr },
    { "Clair Obscur: Expedition 33",        1903340, 55,  0.3,  16, 8,   0,   nullptr },
    { "Split Fiction",                      2001120, 90,  0.3,  16, 6,   0,   nullptr },
    { "It Takes Two",                       1426210, 120, 0.3,  8,  4,   0,   nullptr },
    { "A Plague Tale: Requiem",             1182900, 55,  0.35, 16, 8,   0,   nullptr },
    { "HITMAN World of Assassination",      1659040, 110, 0.45, 8,  4,   0,   nullptr },
    { "Control",                            870780,  80,  0.25, 16, 6,   0,   nullptr },
    { "Metro Exodus",                       412020,  75,  0.3,  8,  6,   0,   nullptr },
    { "Atomic Heart",                       668580,  100, 0.35, 16, 6,   0,   nullptr },
    { "Indiana Jones and the Great Circle", 2677660, 60,  0.3,  16, 8,   0,   nullptr },
    { "Assassin's Creed Valhalla",          2208920, 70,  0.4,  8,  6,   0,   nullptr },
    { "Assassin's Creed Shadows",           3159330, 50,  0.35, 16, 8,   0,   nullptr },
    { "Far Cry 6",                          2369390, 90,  0.5,  16, 6,   0,   nullptr },
    { "Watch Dogs 2",                       447040,  80,  0.55, 8,  4,   0,   nullptr },
    { "Mafia: Definitive Edition",          1030840, 90,  0.35, 8,  4,   0,   nullptr },
    { "Mafia: The Old Country",             1941540, 55,  0.3,  16, 8,   0,   nullptr },
    { "Dragon's Dogma 2",                   2054970, 50,  0.65, 16, 8,   0,   nullptr },
    { "Monster Hunter: World",              582010,  85,  0.5,  8,  4,   0,   nullptr },
    { "Borderlands 3",                      397540,  80,  0.35, 8,  4,   0,   nullptr },
    { "Borderlands 4",                      1285190, 45,  0.4,  16, 8,   0,   nullptr },
    { "Dying Light",                        239140,  140, 0.5,  8,  3,   0,   nullptr },
    { "Dying Light 2",                      534380,  75,  0.4,  16, 6,   0,   nullptr },
    { "Skyrim Special Edition",             489830,  150, 0.55, 8,  2,   60,  nullptr },
    { "Fallout 4",                          377160,  110, 0.55, 8,  3,   0,   nullptr },
    { "Fallout 76",                         1151340, 100, 0.55, 8,  4,   0,   nullptr },
    { "Half-Life: Alyx",                    546560,  90,  0.4,  16, 6,   90,  nullptr },
    { "Hollow Knight",                      367520,  300, 0.4,  4,  1,   144, nullptr },
    { "Hades II",                           1145350, 250, 0.4,  8,  2,   144, nullptr },
    { "Valheim",                            892970,  100, 0.55, 8,  4,   0,   nullptr },
    { "ARK: Survival Evolved",              346110,  60,  0.4,  16, 6,   0,   nullptr },
    { "ARK: Survival Ascended",             2399830, 40,  0.4,  16, 8,   0,   nullptr },
    { "7 Days to Die",                      251570,  70,  0.55, 12, 6,   0,   nullptr },
    { "Project Zomboid",                    108600,  120, 0.75, 8,  2,   0,   nullptr },
    { "Don't Starve Together",              322330,  150, 0.5,  4,  1,   60,  nullptr },
    { "Raft",                               648800,  130, 0.45, 8,  2,   0,   nullptr },
    { "The Forest",                         242760,  120, 0.45, 4,  2,   0,   nullptr },
    { "Subnautica",                         264710,  110, 0.5,  8,  3,   0,   nullptr },
    { "No Man's Sky",                       275850,  80,  0.45, 8,  4,   0,   nullptr },
    { "Grounded",                           962130,  100, 0.4,  16, 4,   0,   nullptr },
    { "Enshrouded",                         1203620, 65,  0.4,  16, 6,   0,   nullptr },
    { "Dune: Awakening",                    1172710, 60,  0.45, 16, 8,   0,   nullptr },
    { "Satisfactory",                       526870,  75,  0.55, 16, 6,   0,   nullptr },
    { "Space Engineers",                    244850,  70,  0.7,  8,  4,   0,   nullptr },
    { "Elite Dangerous",                    359320,  90,  0.45, 12, 4,   0,   nullptr },
    { "Kerbal Space Program",               220200,  100, 0.8,  8,  2,   0,   nullptr },
    { "Teardown",                           1167630, 70,  0.45, 8,  4,   0,   nullptr },
    { "RimWorld",                           294100,  150, 0.85, 4,  1,   60,  nullptr },
    { "Factorio",                           427520,  200, 0.85, 8,  2,   60,  nullptr },
    { "Stellaris",                          281990,  120, 0.85, 8,  2,   60,  nullptr },
    { "Hearts of Iron IV",                  394360,  120, 0.85, 8,  2,   60,  nullptr },
    { "Crusader Kings III",                 1158310, 100, 0.8,  8,  3,   60,  nullptr },
    { "Civilization VI",                    289070,  140, 0.6,  8,  2,   0,   nullptr },
    { "Civilization VII",                   1295660, 100, 0.55, 16, 6,   0,   nullptr },
    { "Total War: WARHAMMER III",           1142710, 60,  0.45, 8,  6,   0,   nullptr },
    { "Age of Empires II: DE",              813780,  160, 0.75, 8,  2,   0,   nullptr },
    { "Age of Empires IV",                  1466860, 95,  0.55, 16, 4,   0,   nullptr },
    { "Mount & Blade II: Bannerlord",       261550,  90,  0.6,  8,  4,   0,   nullptr },
    { "Manor Lords",                        1363080, 65,  0.45, 16, 6,   0,   nullptr },
    { "Frostpunk 2",                        1601580, 60,  0.45, 16, 6,   0,   nullptr },
    { "Cities: Skylines",                   255710,  90,  0.7,  8,  2,   0,   nullptr },
    { "Planet Zoo",                         703080,  70,  0.6,  16, 4,   0,   nullptr },
    { "The Sims 4",                         1222670, 150, 0.55, 8,  2,   0,   nullptr },
    { "Football Manager 2024",              2252570, 150, 0.7,  4,  1,   60,  nullptr },
    { "Stardew Valley",                     413150,  60,  0.3,  4,  1,   60,  nullptr },
    { "Schedule I",                         3164500, 120, 0.55, 8,  2,   0,   nullptr },
    { "Supermarket Simulator",              2670630, 130, 0.5,  8,  2,   0,   nullptr },
    { "Forza Horizon 4",                    1293830, 120, 0.35, 12, 4,   0,   nullptr },
    { "Need for Speed Unbound",             1846380, 90,  0.4,  16, 6,   0,   nullptr },
    { "F1 24",                              2488620, 120, 0.45, 16, 6,   0,   nullptr },
    { "Assetto Corsa",                      244210,  200, 0.6,  4,  2,   0,   nullptr },
    { "Assetto Corsa Competizione",         805550,  90,  0.55, 16, 4,   0,   nullptr },
    { "BeamNG.drive",                       284160,  70,  0.7,  16, 6,   0,   nullptr },
    { "American Truck Simulator",           270880,  110, 0.55, 8,  2,   0,   nullptr },
    { "SnowRunner",                         1465360, 90,  0.4,  8,  4,   0,   nullptr },
    { "Farming Simulator 25",               2300320, 70,  0.5,  16, 6,   0,   nullptr },
    { "EA SPORTS FC 25",                    2669320, 130, 0.45, 12, 6,   0,   nullptr },
    { "NBA 2K25",                           2878980, 110, 0.45, 8,  4,   0,   nullptr },
    { "TEKKEN 8",                           1778820, 90,  0.35, 16, 6,   60,  nullptr },
    { "Street Fighter 6",                   1364780, 110, 0.35, 16, 6,   60,  nullptr },
    { "Mortal Kombat 1",                    1971870, 90,  0.35, 16, 6,   60,  nullptr },
};

} // namespace

std::span<const ScoreKey> GPU_SCORES() { return GPU_TABLE; }
std::span<const ScoreKey> CPU_SCORES() { return CPU_TABLE; }
std::span<const ReferencePc> REFERENCE_PCS() { return REFERENCE_TABLE; }
std::span<const Upgrade> GPU_UPGRADES() { return GPU_UPGRADE_TABLE; }
std::span<const Upgrade> CPU_UPGRADES() { return CPU_UPGRADE_TABLE; }

const ordered_json& GAMES()
{
    static const ordered_json games = [] {
        ordered_json list = ordered_json::array();
        for (const GameRow& r : GAME_TABLE) {
            ordered_json row;
            row["name"] = r.name;
            row["appid"] = r.appid != 0 ? ordered_json(r.appid) : ordered_json(nullptr);
            row["base"] = r.base;
            row["cpu"] = r.cpu;
            row["ram"] = r.ram;
            row["vram"] = r.vram;
            if (r.cap != 0)
                row["cap"] = r.cap;
            if (r.launch != nullptr)
                row["launch"] = r.launch;
            list.push_back(std::move(row));
        }
        return list;
    }();
    return games;
}

} // namespace vorlix::games_db
