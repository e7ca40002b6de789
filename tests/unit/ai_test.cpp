#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/online/ai.h"
#include "core/online/hwid.h"
#include "core/base/settings.h"
#include "fake_online.h"
#include "core/online/ai_context.h"
#include "server/online/ai_context.h"
#include "support/fake_platform.h"
#include "games_support.h"
#include "state_support.h"
#include <sstream>

using namespace vorlix;
using nlohmann::ordered_json;

namespace {

platform::HttpReply reply(int status, std::string body)
{
    platform::HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Numbers run from 1 and odd ones are the user's, so a message's text tells its place in the list.
// This lets a test see which end was cut.
std::vector<ordered_json> conversation(int n)
{
    std::vector<ordered_json> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({ { "role", i % 2 ? "user" : "assistant" }, { "content", "сообщение " + std::to_string(i) } });
    return out;
}

// The refusal; one with the error "(answered)" for an answer, so a test expecting a refusal
// fails cleanly.
ai::Refusal refusal_of(const ai::Reply& r)
{
    return r ? ai::Refusal { "(answered)", std::nullopt, nullptr } : r.error();
}

// The assistant on a fake service, with an id of its own.
struct AssistantOnFake {
    test::FakeOnline online;
    settings::Store settings;
    hwid::Id id { settings };
    ai::Assistant assistant { online.connection(), id };
};

} // namespace

TEST(Assistant, WithoutASessionNothingIsSent)
{
    AssistantOnFake f;
    auto& online = f.online;
    auto a = f.assistant.chat(conversation(1), "ПК");
    EXPECT_FALSE(a);
    EXPECT_EQ(refusal_of(a).error, "login");
    EXPECT_TRUE(online.sent().empty());
}

TEST(Assistant, SendsTheNewestMessagesAndTheCutSummary)
{
    AssistantOnFake f;
    auto& online = f.online;
    online.user = test::FakeOnline::signed_in();
    online.send = [](const platform::HttpRequest&) -> Result<platform::HttpReply> {
        return reply(200, R"({"text": "Привет", "left": 19, "limit": 20})");
    };
    auto a = f.assistant.chat(conversation(20), std::string(7000, 'c'));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text, "Привет");
    EXPECT_EQ(a->left, 19);
    EXPECT_EQ(a->limit, 20);

    ASSERT_EQ(online.sent().size(), 1u);
    auto r = online.sent()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "http://backend.test/functions/v1/ai-chat");
    EXPECT_EQ(r.timeout_ms, 60'000);
    auto header = [&](const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name)
                return v;
        return std::string("(none)");
    };
    EXPECT_EQ(header("apikey"), "anon-key");
    EXPECT_EQ(header("Authorization"), "Bearer token-u1");
    EXPECT_EQ(header("Content-Type"), "application/json");
    auto body = ordered_json::parse(r.body);
    ASSERT_EQ(body["messages"].size(), 16u);
    EXPECT_EQ(body["messages"][0]["content"], "сообщение 5");
    EXPECT_EQ(body["messages"][15]["content"], "сообщение 20");
    EXPECT_EQ(body["context"], std::string(6000, 'c'));
    // The id the assistant's own object keeps; its form is checked where it is computed.
    EXPECT_EQ(body["hwid"], f.id.get());

    online.backend.ai_function = "helper";
    online.send = [](const platform::HttpRequest&) -> Result<platform::HttpReply> { return reply(200, ""); };
    a = f.assistant.chat({}, "");
    ASSERT_TRUE(a) << "an empty reply is an empty answer";
    EXPECT_EQ(a->text, "");
    EXPECT_TRUE(a->left.is_null());
    EXPECT_EQ(online.sent().back().url, "http://backend.test/functions/v1/helper");
}

TEST(Assistant, ErrorAnswers)
{
    AssistantOnFake f;
    auto& online = f.online;
    online.user = test::FakeOnline::signed_in();
    const std::string quota = R"({"error": "limit", "limit": 20, "note": ")" + std::string(300, 'x') + "\"}";
    struct Case {
        int status;
        std::string body;
        std::string error;
        std::string detail;
        ordered_json limit;
    };
    const Case cases[] = {
        { 429, quota, "limit", "HTTP 429 · /ai-chat · " + quota.substr(0, 200), 20 },
        { 500, R"({"error": "boom"})", "server", R"(HTTP 500 · /ai-chat · {"error": "boom"})", nullptr },
        { 404, "", "not_deployed", "HTTP 404 · /ai-chat · {}", nullptr },
        { 401, R"({"error": "login", "msg": "нужен вход"})", "login", "HTTP 401 · /ai-chat · нужен вход", nullptr },
        { 502, "<html>шлюз</html>", "server", "HTTP 502 · /ai-chat · <html>шлюз</html>", nullptr },
        { 503, R"({"error": "not_configured", "detail": "", "message": "нет ключа"})", "not_configured",
            "HTTP 503 · /ai-chat · нет ключа", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        online.send = [&](const platform::HttpRequest&) -> Result<platform::HttpReply> { return reply(c.status, c.body); };
        auto a = f.assistant.chat(conversation(1), "");
        EXPECT_FALSE(a);
        auto r = refusal_of(a);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.detail, c.detail);
        EXPECT_EQ(r.limit, c.limit);
    }
    // The raw body is cut at 200 bytes, and a letter split there is dropped, not garbled.
    std::string cyrillic = "щ" + std::string(198, 'y') + "щ";
    online.send = [&](const platform::HttpRequest&) -> Result<platform::HttpReply> { return reply(500, cyrillic); };
    EXPECT_EQ(refusal_of(f.assistant.chat({}, "")).detail, "HTTP 500 · /ai-chat · щ" + std::string(198, 'y'));

    online.send = [](const platform::HttpRequest&) -> Result<platform::HttpReply> { return fail("time-out"); };
    EXPECT_EQ(refusal_of(f.assistant.chat({}, "")).error, "network");
    online.send = [](const platform::HttpRequest&) -> Result<platform::HttpReply> { return reply(200, "{нет"); };
    EXPECT_EQ(refusal_of(f.assistant.chat({}, "")).error, "network") << "a success reply that is no JSON";
}

TEST(HardwareId, MadeOfTheMachineGuidAndTheSerials)
{
    test::FakePlatform fake;
    std::error_code ec;
    std::filesystem::remove(settings::SETTINGS_FILE(), ec);
    settings::Store settings;
    fake.set(platform::Hive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
        platform::RegData::sz("8e2f7c1a-0000-4000-8000-000000000001"));
    fake.on_powershell("Win32_BaseBoard", "To be filled by O.E.M.\r\n  BFEBFBFF000A0653 \r\n\r\n");
    std::string id = hwid::compute(settings);
    EXPECT_EQ(id, hwid::from_parts({ "8e2f7c1a-0000-4000-8000-000000000001", "BFEBFBFF000A0653" }))
        << "the placeholder serial is left out and the others are trimmed";
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{40}")));
    EXPECT_EQ(settings.load()["hwid"], id);
    EXPECT_EQ(hwid::compute(settings), id) << "the same PC gives the same id";
    EXPECT_NE(hwid::from_parts({ "8e2f7c1a-0000-4000-8000-000000000002", "BFEBFBFF000A0653" }), id);
    bool scripted = false;
    for (const auto& s : fake.powershell_scripts())
        scripted = scripted || s.find("Win32_Processor | Select -First 1).ProcessorId") != std::string::npos;
    EXPECT_TRUE(scripted);
}

TEST(HardwareId, WithoutPartsTheStoredOrARandomId)
{
    test::FakePlatform fake;
    std::error_code ec;
    std::filesystem::remove(settings::SETTINGS_FILE(), ec);
    settings::Store settings;
    std::string random = hwid::compute(settings);
    EXPECT_TRUE(std::regex_match(random, std::regex("[0-9a-f]{40}")));
    EXPECT_EQ(settings.load()["hwid"], random);
    EXPECT_EQ(hwid::compute(settings), random) << "the random id is kept from then on";

    hwid::Id kept(settings);
    EXPECT_EQ(kept.get(), random);
    std::filesystem::remove(settings.file(), ec);
    EXPECT_EQ(kept.get(), random) << "computed once, then kept for the run";
}

TEST(AssistantSummary, TheTweakLineNamesTheFirst25Applied)
{
    std::vector<std::string> titles;
    for (int i = 1; i <= 30; ++i)
        titles.push_back("Твик " + std::to_string(i));
    std::string line = ai::tweaks_line(titles, 60);
    EXPECT_TRUE(line.starts_with("Включено твиков: 30 из 60: Твик 1; Твик 2; ")) << line;
    EXPECT_TRUE(line.ends_with("; Твик 25")) << line;
    EXPECT_EQ(ai::tweaks_line({}, 60), "Включено твиков: 0 из 60");
}

TEST(AssistantSummary, DescribesThePc)
{
    test::FixturePc pc;
    // The game list is stored before the summary is built, as the text is made from what the state
    // holds at that moment.
    pc.st.games.store(test::game_list({ test::game("steam:730", GameSource::Steam, 730, "Counter-Strike 2"),
        test::game("epic:x", GameSource::Epic, std::nullopt, "Игра Х") }));
    std::string text = server::ai_context(pc.st);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Stops the test here if lines are missing, since the checks below index into the vector
    // directly.
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], "Windows:  (сборка )") << "an OS the system did not tell is empty text";
    EXPECT_EQ(lines[1], "Процессор: AMD Ryzen 5 5600X 6-Core Processor, 6 ядер / 12 потоков");
    EXPECT_EQ(lines[2], "Видеокарта: NVIDIA GeForce RTX 3060, 12 ГБ");
    EXPECT_EQ(lines[3], "Память: 16 ГБ, 3200 МГц, планок: 2");
    EXPECT_EQ(lines[4], "Диски: ");
    // Either type of PC passes, so the test does not depend on which one is reported.
    EXPECT_TRUE(lines[5] == "Тип: стационарный ПК" || lines[5] == "Тип: ноутбук");
    EXPECT_EQ(lines[6], "Игровой балл по железу: 1000 (1000 = RTX 3060 + Ryzen 5 5600X)");
    EXPECT_EQ(lines.back(), "Установленные игры: Counter-Strike 2, Игра Х");
    // Checked on the text itself, because splitting with getline hides a final line break.
    EXPECT_FALSE(text.ends_with("\n"));
    // The monitor line appears once the monitor has been read, after the PC's type.
    EXPECT_EQ(text.find("Монитор:"), std::string::npos);
    pc.st.monitor.set_reader([] { return bench::Display { 144, 2560, 1440 }; });
    // Setting a reader reads nothing yet; this call runs it, and the summary has a monitor to
    // report from then on.
    pc.st.monitor.get();
    std::string with = server::ai_context(pc.st);
    // The line break in front and the start of the score line behind pin the place: right after
    // the type, right before the score.
    const std::string monitor = "\nМонитор: 2560×1440, 144 Гц\nИгровой балл";
    EXPECT_TRUE(with.find("ПК" + monitor) != std::string::npos || with.find("ноутбук" + monitor) != std::string::npos)
        << with;
}

TEST(AssistantSummary, WhatIsNotKnownOrCouldNotBeReadLeavesItsLineOut)
{
    // Nothing detected, no history or tweak states read, no scan yet: the PC's lines stay,
    // with "?" for the figures, and the other lines are left out.
    ai::PcFacts facts;
    facts.tweak_count = 60;
    EXPECT_EQ(ai::pc_summary(facts),
        "Windows:  (сборка )\n"
        "Процессор: , ? ядер / ? потоков\n"
        "Видеокарта: , ? ГБ\n"
        "Память: ? ГБ, ? МГц, планок: ?\n"
        "Диски: \n"
        "Тип: стационарный ПК\n"
        "Игровой балл по железу: 1000 (1000 = RTX 3060 + Ryzen 5 5600X)");
    facts.applied_tweaks = std::vector<std::string> {};
    facts.history = std::vector<bench::BenchResult> {};
    EXPECT_TRUE(ai::pc_summary(facts).ends_with("\nВключено твиков: 0 из 60")) << "an empty history has no best run";
}
