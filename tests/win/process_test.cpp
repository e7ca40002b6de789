// Command lines, PowerShell and child processes through the real Win32 backend, with
// Wine's cmd.exe and the stub tools.
// processes.h before <windows.h>: it declares a constant that windows.h defines as a macro.
#include "core/base/processes.h"
#include "platform/platform.h"
#include "win_support.h"

#include <thread>

using namespace vorlix;
using namespace vorlix::wintest;
using std::chrono::milliseconds;
using Outcome = platform::Captured::Outcome;

TEST(WinRun, AnswersTheExitCodeOfTheCommandLine)
{
    EXPECT_EQ(system::run("exit /b 3"), (system::RunResult { 3, "" }));
    EXPECT_EQ(system::run("exit /b 0"), (system::RunResult { 0, "" }));
}

TEST(WinRun, DecodesCodePage866Output)
{
    // Under Wine's C locale the console's page is 437, which has no table and reads as 866.
    EXPECT_EQ(system::run("cp866out"), (system::RunResult { 0, "Привет, мир!\r\n" }));
}

TEST(WinRun, DecodesInTheCodePageTheChildsConsoleHas)
{
    // Wine's consoles take their page from the Unix locale, and none gives 1251, so the stub
    // tells which page its own console has: the decoding must have asked for that one.
    EXPECT_EQ(system::run("cp866out --code-page"),
        (system::RunResult { 0, std::to_string(platform::processes().console_code_page()) }));
}

TEST(WinRun, JoinsStandardOutputBeforeStandardError)
{
    Stubs stubs;
    // The stub writes its standard error first, so only a real out-then-err join passes.
    stubs.rules("takeown", json::array({ { { "stdout", "out\r\n" }, { "stderr", "err\r\n" }, { "exit", 5 } } }));
    EXPECT_EQ(system::run("takeown /f C:\\x"), (system::RunResult { 5, "out\r\nerr\r\n" }));
}

TEST(WinRun, KillsTheWholeTreeOfACommandOutlivingItsTimeOut)
{
    Stubs stubs;
    auto started = std::chrono::steady_clock::now();
    auto r = system::run("sleeper 30000", 1);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.output, "Команда не завершилась за 1 с и была остановлена");
    // The sleeper is cmd's child: it must have died with cmd, not be left to finish.
    json call = stubs.wait_for_call();
    ASSERT_FALSE(call.is_null());
    EXPECT_TRUE(process_gone(call["pid"].get<unsigned long>()));
    EXPECT_LT(took, std::chrono::seconds(20));
}

TEST(WinProcesses, StopsAtTheDeadlineWhenAGrandchildHoldsThePipes)
{
    Stubs stubs;
    platform::Command cmd { "sleeper", { "--spawn", "30000" }, std::nullopt, "" };
    auto r = platform::processes().capture(cmd, milliseconds(1500));
    EXPECT_EQ(r.outcome, Outcome::TimedOut);
    auto calls = stubs.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(process_gone(calls[1]["pid"].get<unsigned long>()));
}

TEST(WinProcesses, PassesArgumentsThroughQuotingUnchanged)
{
    Stubs stubs;
    std::vector<std::string> args = { "plain", "with space", "", "quote\"inside", "trailing\\", "two\\\\\"quote",
        "tab\there", "\\\\server\\share\\", "\"", "кириллица ёЁ", "a\\b c\\\\" };
    auto r = platform::processes().capture({ "powercfg", args, std::nullopt, "" }, milliseconds(10000));
    ASSERT_EQ(r.outcome, Outcome::Exited);
    json call = stubs.wait_for_call();
    ASSERT_FALSE(call.is_null());
    EXPECT_EQ(call["args"].get<std::vector<std::string>>(), args);
}

TEST(WinProcesses, RunsInTheWorkingFolderAndReportsAStartFailure)
{
    Stubs stubs;
    TempDir dir;
    std::string folder = dir.file("рабочая папка");
    std::filesystem::create_directories(utf8::to_path(folder));
    auto r = platform::processes().capture({ "bcdedit", { "/enum" }, std::nullopt, folder }, milliseconds(10000));
    ASSERT_EQ(r.outcome, Outcome::Exited);
    EXPECT_EQ(stubs.wait_for_call()["cwd"], folder);

    auto missing = platform::processes().capture({ "C:\\nowhere\\missing.exe", {}, std::nullopt, "" }, milliseconds(5000));
    EXPECT_EQ(missing.outcome, Outcome::StartFailed);
    EXPECT_FALSE(missing.error.empty());
}

// A capture's pipe ends must reach only its own child. The test holds an inheritable pipe
// end, as a capture on another thread would between creating its pipes and starting its
// child; if our child inherited it, the pipe would stay open for the child's lifetime.
TEST(WinProcesses, ChildrenInheritOnlyTheirOwnStandardHandles)
{
    Stubs stubs;
    HANDLE read_end = nullptr, write_end = nullptr;
    SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));

    std::thread runner([] {
        platform::processes().capture({ "sleeper", { "1500" }, std::nullopt, "" }, milliseconds(15000));
    });
    json call = stubs.wait_for_call();
    ASSERT_FALSE(call.is_null());
    CloseHandle(write_end);
    DWORD available = 0;
    BOOL open = PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr);
    EXPECT_FALSE(open) << "the child holds a pipe end it was never given";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(read_end);
    runner.join();
}

TEST(WinProcesses, ConcurrentCapturesEachGetTheirOwnOutput)
{
    Stubs stubs;
    json rules = json::array();
    for (int i = 0; i < 4; ++i)
        rules.push_back({ { "match", "id" + std::to_string(i) }, { "stdout", "answer " + std::to_string(i) },
            { "sleep_ms", 300 } });
    stubs.rules("tasklist", rules);
    std::vector<platform::Captured> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&results, i] {
            results[i] = platform::processes().capture({ "tasklist", { "id" + std::to_string(i) }, std::nullopt, "" },
                milliseconds(15000));
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].outcome, Outcome::Exited);
        EXPECT_EQ(results[i].out, "answer " + std::to_string(i));
    }
}

TEST(WinProcesses, FindsToolsOnThePathBeforeTheSystemFolder)
{
    ASSERT_FALSE(stub_bin().empty());
    // Wine ships its own tasklist.exe in system32; the stub's folder comes first on PATH.
    auto tasklist = platform::processes().find_on_path("tasklist");
    ASSERT_TRUE(tasklist.has_value());
    EXPECT_EQ(utf8::ascii_lower(*tasklist), utf8::ascii_lower(stub_bin() + "\\tasklist.exe"));
    auto cmd = platform::processes().find_on_path("cmd");
    ASSERT_TRUE(cmd.has_value());
    EXPECT_EQ(utf8::ascii_lower(*cmd), "c:\\windows\\system32\\cmd.exe");
    EXPECT_EQ(platform::processes().find_on_path("vorlix-no-such-tool"), std::nullopt);
}

TEST(WinProcesses, StartsAndTerminatesADetachedChild)
{
    Stubs stubs;
    auto child = platform::processes().start({ "sleeper", { "30000" }, std::nullopt, "" });
    ASSERT_NE(child, nullptr);
    json call = stubs.wait_for_call();
    ASSERT_FALSE(call.is_null());
    EXPECT_EQ(call["pid"].get<unsigned long>(), child->pid());
    EXPECT_TRUE(child->running());
    child->terminate();
    EXPECT_TRUE(process_gone(child->pid()));
    EXPECT_FALSE(child->running());

    EXPECT_EQ(platform::processes().start({ "C:\\nowhere\\missing.exe", {}, std::nullopt, "" }), nullptr);
}

TEST(WinPowershell, PassesTheScriptWithUtf8OutputAndNoProfile)
{
    Stubs stubs;
    stubs.rules("powershell", json::array({ { { "match", "Get-Date" }, { "stdout", "2026-01-02\r\n" } } }));
    EXPECT_EQ(system::powershell("Get-Date -Format \"yyyy-MM-dd\""), "2026-01-02\r\n");
    json call = stubs.wait_for_call();
    ASSERT_FALSE(call.is_null());
    std::vector<std::string> expected = { "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
        "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; Get-Date -Format \"yyyy-MM-dd\"" };
    EXPECT_EQ(call["args"].get<std::vector<std::string>>(), expected);
}

TEST(WinPowershell, PsJsonAlwaysAnswersAnArray)
{
    Stubs stubs;
    stubs.rules("powershell",
        json::array({
            { { "match", "Get-Gpu" }, { "stdout", "{\"Name\":\"NVIDIA GeForce RTX 3060\",\"AdapterRAM\":4293918720}\r\n" } },
            { { "match", "Get-Two" }, { "stdout", "\xEF\xBB\xBF[{\"Id\":1},{\"Id\":2}]\r\n" } },
            { { "match", "Get-Nothing" }, { "stdout", "" } },
            { { "match", "Get-Garbage" }, { "stdout", "Get-Garbage : The term is not recognized\r\n" }, { "exit", 1 } },
        }));
    struct Case {
        const char* script;
        json expected;
    };
    const Case cases[] = {
        { "Get-Gpu", json::parse(R"([{"Name":"NVIDIA GeForce RTX 3060","AdapterRAM":4293918720}])") },
        { "Get-Two", json::parse(R"([{"Id":1},{"Id":2}])") },
        { "Get-Nothing", json::array() },
        { "Get-Garbage", json::array() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(system::ps_json(c.script), c.expected);
    }
    // The pipeline is converted by PowerShell itself, compactly and deep enough for nested objects.
    EXPECT_EQ(stubs.calls().at(0)["script"],
        "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8; Get-Gpu | ConvertTo-Json -Depth 3 -Compress");
}
