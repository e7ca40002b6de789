#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/games/json.h"

using namespace vorlix;

TEST(GamesJson, EachSourceWithItsKeysInOrder)
{
    auto base = [](const char* id, GameSource source) {
        GameEntry g;
        g.id = id;
        g.source = source;
        g.name = "N";
        g.folder = "C:\\G";
        g.size_gb = 1.5;
        return g;
    };
    GameEntry steam = base("steam:730", GameSource::Steam);
    steam.appid = 730;
    steam.launch_url = "steam://rungameid/730";
    steam.library = "D:\\SteamLibrary";
    GameEntry epic = base("epic:Sugar", GameSource::Epic);
    epic.launch_url = "com.epicgames.launcher://apps/Sugar?action=launch&silent=true";
    GameEntry gog = base("gog:1", GameSource::Gog);
    gog.launch_url = "goggalaxy://openGameView/1";
    GameEntry gog_exe = gog;
    gog_exe.exe_hint = "bin\\game.exe";
    GameEntry xbox = base("xbox:P", GameSource::Xbox);
    xbox.pkg = "P";
    GameEntry xbox_art = base("xbox:Studio.Game Ü", GameSource::Xbox);
    xbox_art.pkg = "Studio.Game Ü";
    xbox_art.art_cover = "Logo.png";
    GameEntry rp = base("rp:fivem", GameSource::Rp);
    rp.appid = 271590;
    rp.size_gb = 0;
    rp.exe_hint = "FiveM.exe";
    rp.gta = true;
    rp.launch_url = "ignored: role-play launchers start by their file";

    struct Case {
        const GameEntry& game;
        const char* json;
    };
    const Case cases[] = {
        { steam, R"({"id":"steam:730","source":"steam","appid":730,"name":"N","folder":"C:\\G","launch_url":"steam://rungameid/730","size_gb":1.5,"library":"D:\\SteamLibrary"})" },
        { epic, R"({"id":"epic:Sugar","source":"epic","appid":null,"name":"N","folder":"C:\\G","launch_url":"com.epicgames.launcher://apps/Sugar?action=launch&silent=true","size_gb":1.5})" },
        { gog, R"({"id":"gog:1","source":"gog","appid":null,"name":"N","folder":"C:\\G","launch_url":"goggalaxy://openGameView/1","size_gb":1.5,"exe_hint":null})" },
        { gog_exe, R"({"id":"gog:1","source":"gog","appid":null,"name":"N","folder":"C:\\G","launch_url":"goggalaxy://openGameView/1","size_gb":1.5,"exe_hint":"bin\\game.exe"})" },
        { xbox, R"({"id":"xbox:P","source":"xbox","appid":null,"name":"N","folder":"C:\\G","launch_url":null,"size_gb":1.5,"pkg":"P"})" },
        { xbox_art, R"({"id":"xbox:Studio.Game Ü","source":"xbox","appid":null,"name":"N","folder":"C:\\G","launch_url":null,"size_gb":1.5,"pkg":"Studio.Game Ü","cover":"/api/art/xbox%3AStudio.Game%20%C3%9C/cover"})" },
        { rp, R"({"id":"rp:fivem","source":"rp","appid":271590,"name":"N","folder":"C:\\G","size_gb":0.0,"exe_hint":"FiveM.exe","gta":true})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game.id);
        EXPECT_EQ(server::game_json(c.game).dump(), c.json);
    }
}
