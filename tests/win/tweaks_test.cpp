// The tweak catalogue and its journal against Wine's registry and reg.exe, and the command
// tweaks through the stub powercfg and bcdedit.
// processes.h before <windows.h>: it declares a constant that windows.h defines as a macro.
#include "core/journal/journal.h"
#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/tweaks/tweaks.h"
#include "win_support.h"

#include <map>
#include <mutex>
#include <set>

using namespace vorlix;
using namespace vorlix::wintest;

namespace {

// The exact bytes of a journal with nothing left to undo: CRLF line ends, two-space indents and no
// line break at the end. The tests compare the whole file with it, so a change in how the journal
// is laid out breaks them too.
const std::string EMPTY_JOURNAL = "{\r\n  \"reg\": {},\r\n  \"cmds\": {}\r\n}";
// The GUID the modelled powercfg reports for its copy of the ultimate scheme. It has to differ
// from POWER_ULTIMATE_TEMPLATE, so that a test can tell whether the reported copy was activated
// and not the template.
const std::string ULTIMATE_COPY = "5b0c7d1e-2f3a-4b5c-8d9e-0a1b2c3d4e5f";

// A value exactly as stored, read and written with the Win32 calls rather than the backend.
struct Raw {
    // A default Raw stands for a missing value. An existing REG_NONE value without data differs
    // from it by this flag alone.
    bool exists = false;
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const Raw&) const = default;
};

// Copies every code unit, embedded nulls included, and adds no terminator; a caller that wants one
// stored must put it into `w`. Six units, as in L"ab\0cd\0", give 12 bytes.
std::string utf16(const std::wstring& w)
{
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
}

// Takes the bytes as they lie in memory, least significant first on Windows: 10 becomes 0A 00 00
// 00.
Raw dword(std::uint32_t n)
{
    return { true, REG_DWORD, std::string(reinterpret_cast<const char*>(&n), 4) };
}
Raw qword(std::uint64_t n)
{
    return { true, REG_QWORD, std::string(reinterpret_cast<const char*>(&n), 8) };
}
// Adds the terminator a well-formed string value carries: "400" becomes 4 units, 8 bytes, and ""
// still becomes 2 bytes, not none.
Raw text(DWORD type, const std::string& s)
{
    return { true, type, utf16(wide(s) + L'\0') };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Raw.
// Failure messages then show type and size, not the bytes themselves.
void PrintTo(const Raw& r, std::ostream* os)
{
    *os << (r.exists ? "type " + std::to_string(r.type) + ", " + std::to_string(r.bytes.size()) + " bytes" : "missing");
}

// Reads in two calls, first for type and size, then for the data. KEY_WOW64_64KEY picks the 64-bit
// view whatever the bitness of the test program. A key or value that cannot be read comes back as
// a missing Raw.
Raw raw_read(system::Hive hive, const std::string& path, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive_root(hive), wide(path).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return {};
    Raw r;
    DWORD size = 0;
    if (RegQueryValueExW(key, wide(name).c_str(), nullptr, &r.type, nullptr, &size) == ERROR_SUCCESS) {
        r.bytes.resize(size);
        r.exists = RegQueryValueExW(key, wide(name).c_str(), nullptr, &r.type, reinterpret_cast<BYTE*>(r.bytes.data()),
                       &size)
            == ERROR_SUCCESS;
        // Keeps just the length the second call reported.
        r.bytes.resize(size);
    }
    RegCloseKey(key);
    // The first query may have filled in the type before the second failed; a fresh Raw makes
    // every missing result compare equal to a default one.
    return r.exists ? r : Raw {};
}

// Puts a value into exactly the state `r` describes, for both the test's starting states and the
// cleanup. A missing `r` deletes the value but leaves its key, and neither an absent key nor an
// absent value counts as a failure.
void raw_write(system::Hive hive, const std::string& path, const std::string& name, const Raw& r)
{
    HKEY key = nullptr;
    if (!r.exists) {
        if (RegOpenKeyExW(hive_root(hive), wide(path).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, wide(name).c_str());
            RegCloseKey(key);
        }
        return;
    }
    // Creates missing parent keys as well, which is why callers watch the path with CreatedKeys
    // beforehand. A failed ASSERT leaves only this function; the caller goes on.
    ASSERT_EQ(RegCreateKeyExW(hive_root(hive), wide(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                  &key, nullptr),
        ERROR_SUCCESS);
    // Type and byte count go in as given, so a DWORD of 3 bytes or a string of odd length can be
    // set up.
    ASSERT_EQ(RegSetValueExW(key, wide(name).c_str(), 0, r.type, reinterpret_cast<const BYTE*>(r.bytes.data()),
                  static_cast<DWORD>(r.bytes.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// What the value was before the tweaks, in turn over the catalogue: missing (so a revert
// must delete it again), or another value of every type the journal has to put back.
const Raw BEFORE[] = {
    {},
    dword(10),
    text(REG_SZ, "400"),
    text(REG_EXPAND_SZ, "%SystemRoot%\\system32"),
    { true, REG_BINARY, std::string("\x00\xFF\x10", 3) },
    qword(0x100000001ull),
    { true, REG_MULTI_SZ, utf16(std::wstring(L"первый\0second\0\0", 15)) },
};

// `reg query <key> /s` as {key: {name: {type, data}}}, from Wine's own reg.exe.
using Listing = std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>>;
// Needs reg.exe to succeed, and reads its listing line by line: a key line sets the current key,
// and indented lines are values of that key. Subkeys get entries of their own because of /s.
Listing reg_query(const std::string& key)
{
    auto r = system::run("reg query \"" + key + "\" /s");
    EXPECT_EQ(r.code, 0) << r.output;
    Listing out;
    std::string current;
    size_t start = 0;
    // Only lines ended by CRLF are taken; text after the last CRLF is ignored.
    for (size_t end; (end = r.output.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = r.output.substr(start, end - start);
        if (line.starts_with("HKEY_")) {
            current = line;
        } else if (line.starts_with("    ")) {
            // "    <name>    <type>    <data>"; names may hold single blanks.
            size_t a = line.find("    ", 4), b = line.find("    ", a + 4);
            // For "    Priority    REG_DWORD    0x6", `a` is 12, the type starts at 16, `b` is 25
            // and the data starts at 29. When no separator follows the type, `b` is npos and the
            // data is taken as empty.
            std::string type = line.substr(a + 4, b == std::string::npos ? std::string::npos : b - a - 4);
            out[current][line.substr(4, a - 4)] = { type, b == std::string::npos ? "" : line.substr(b + 4) };
        }
    }
    return out;
}

// A stored value as reg.exe lists it; the data only for the types that print as plain text.
std::pair<std::string, std::string> listed(const Raw& r)
{
    // Stays empty for the binary, QWORD and multi-string types, which tells the caller to compare
    // the type alone.
    std::string data;
    if (r.type == REG_DWORD) {
        char hex[16];
        // Lower-case hex without leading zeros, so 10 is expected as "0xa" and 4294967295 as
        // "0xffffffff". The longest result takes 11 characters with its terminator.
        std::snprintf(hex, sizeof hex, "0x%x", *reinterpret_cast<const std::uint32_t*>(r.bytes.data()));
        data = hex;
    } else if (r.type == REG_SZ || r.type == REG_EXPAND_SZ) {
        // Leaves out the terminator: the 8 bytes of "400" give 4 - 1 = 3 characters. The value
        // must hold at least that terminator, or the unsigned subtraction would wrap; text()
        // always adds it.
        data = narrow(std::wstring(reinterpret_cast<const wchar_t*>(r.bytes.data()), r.bytes.size() / 2 - 1));
    }
    const std::map<DWORD, std::string> names = { { REG_DWORD, "REG_DWORD" }, { REG_SZ, "REG_SZ" },
        { REG_EXPAND_SZ, "REG_EXPAND_SZ" }, { REG_BINARY, "REG_BINARY" }, { REG_QWORD, "REG_QWORD" },
        { REG_MULTI_SZ, "REG_MULTI_SZ" } };
    // at() throws for a type not in the table, so a new type in BEFORE needs an entry here as
    // well.
    return { names.at(r.type), data };
}

// powercfg as a small machine: the active scheme, the ultimate scheme's copy, and Windows'
// refusal to delete the scheme that is active.
void model_powercfg(Stubs& stubs)
{
    // The scheme a test starts from. /getactivescheme prints this entry and /setactive replaces
    // it, so each query sees the effect of the switches before it.
    stubs.state({ { "active", tweaks::POWER_BALANCED } });
    // Both /delete rules match the same command line; the one that refuses is narrowed by
    // `when_is` and stands before the general one, which records the deleted GUID for the tests to
    // read.
    stubs.rules("powercfg",
        json::array({
            { { "match", "/getactivescheme" }, { "stdout", "Power Scheme GUID: {active}  (Current)\r\n" } },
            { { "match", std::string("-duplicatescheme ") + tweaks::POWER_ULTIMATE_TEMPLATE },
                { "stdout", "Power Scheme GUID: " + ULTIMATE_COPY + "  (Ultimate Performance)\r\n" } },
            { { "match", "/setactive " }, { "store", "active" } },
            { { "match", "/delete " }, { "when_is", "active" }, { "stderr", "The active scheme cannot be deleted.\r\n" },
                { "exit", 1 } },
            { { "match", "/delete " }, { "store", "deleted" } },
        }));
}

struct Journal {
    TempDir dir;
    // `dir` is declared first because the journal's path comes from it; the folder is also removed
    // only after the journal object is gone.
    system::Backup journal { dir.file("backup.json") };
    std::mutex lock;

    // Applies and reverts in one call and expects complete success. It returns a value, so it can
    // use only EXPECT, and hands back an empty result when there is none to dereference.
    tweaks::BatchResult batch(const std::vector<std::string>& enable, const std::vector<std::string>& disable = {})
    {
        auto r = tweaks::apply_tweaks(enable, disable, false, journal, lock);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
        if (!r)
            return {};
        EXPECT_TRUE(r->ok) << ::testing::PrintToString(r->errors);
        // A revert with nothing to undo counts too: reverting two tweaks that were never applied
        // still gives 2.
        EXPECT_EQ(r->count, static_cast<int>(enable.size() + disable.size()));
        return *r;
    }
    std::string file() const { return read_file(dir.file("backup.json")); }
};

// `id` must be in the catalogue, as the pointer looked up is used unchecked.
bool applied(const std::string& id, const system::Backup& journal)
{
    return tweaks::TWEAK_BY_ID(id)->is_applied(&journal);
}

// Every registry setting of the catalogue set to its BEFORE state for the test, and the
// prefix's own values and keys put back afterwards.
class CatalogueRegistry : public ::testing::Test {
protected:
    struct Setting {
        // Points into the catalogue, which therefore has to outlive the fixture.
        const tweaks::RegSetting* reg;
        Raw before, original;
    };

    void SetUp() override
    {
        // Works in two passes. Every path is watched before the first write; in a single pass, a
        // key created for one setting would look as if it had been there already when a later
        // setting watched it, and its missing parents would not be noted correctly.
        for (const auto& t : tweaks::TWEAKS()) {
            if (t.reg.empty())
                continue;
            ids.push_back(t.id);
            for (const auto& r : t.reg) {
                keys.watch(r.hive, r.path);
                // The number of settings so far picks the state: setting 0 starts missing, setting
                // 1 as DWORD 10, and with seven states setting 7 starts missing again.
                settings.push_back({ &r, BEFORE[settings.size() % std::size(BEFORE)], {} });
                if (r.name == "NetworkThrottlingIndex")
                    settings.back().before = dword(10);  // Windows' own default
            }
        }
        for (auto& s : settings) {
            s.original = raw_read(s.reg->hive, s.reg->path, s.reg->name);
            raw_write(s.reg->hive, s.reg->path, s.reg->name, s.before);
        }
    }
    void TearDown() override
    {
        // A value that did not exist originally is deleted here; keys created for it go later,
        // when `keys` is destroyed.
        for (const auto& s : settings)
            raw_write(s.reg->hive, s.reg->path, s.reg->name, s.original);
    }

    void expect_as_before()
    {
        for (const auto& s : settings)
            EXPECT_EQ(raw_read(s.reg->hive, s.reg->path, s.reg->name), s.before) << s.reg->path << "\\" << s.reg->name;
    }

    // The multimedia profile through reg.exe, so that a fault shared by the backend's write
    // and read cannot hide. `after_apply`: the targets; otherwise the BEFORE states.
    void expect_listed_by_reg_exe(bool after_apply)
    {
        // The query uses the short root name, but the listing spells it out, hence the
        // HKEY_LOCAL_MACHINE prefix in the lookup below.
        Listing listing = reg_query(std::string("HKLM\\") + tweaks::MM);
        int checked = 0;
        for (const auto& s : settings) {
            if (!s.reg->path.starts_with(tweaks::MM))
                continue;
            SCOPED_TRACE(s.reg->name);
            ++checked;
            // operator[] gives an empty map for a key the listing lacks, so a value expected to be
            // missing passes and one expected to exist fails below.
            const auto& values = listing["HKEY_LOCAL_MACHINE\\" + s.reg->path];
            auto it = values.find(s.reg->name);
            const Raw& want = after_apply ? target(*s.reg) : s.before;
            if (!want.exists) {
                EXPECT_EQ(it, values.end());
                continue;
            }
            // Must be an ASSERT, because the iterator is dereferenced next.
            ASSERT_NE(it, values.end());
            auto [type, data] = listed(want);
            EXPECT_EQ(it->second.first, type);
            if (!data.empty()) {
                EXPECT_EQ(it->second.second, data);
            }
        }
        // Guards against a filter that matches nothing and so checks nothing. The number has to
        // follow the catalogue when settings under this key are added or removed.
        EXPECT_EQ(checked, 6);
    }

    // The bytes a tweak should leave behind, built without the backend: numbers as a DWORD,
    // strings as a terminated REG_SZ. The target 4294967295 becomes FF FF FF FF.
    static Raw target(const tweaks::RegSetting& r)
    {
        if (auto n = std::get_if<std::uint64_t>(&r.target))
            return dword(static_cast<std::uint32_t>(*n));
        return text(REG_SZ, std::get<std::string>(r.target));
    }

    CreatedKeys keys;  // destroyed last, after TearDown has put the values back
    std::vector<std::string> ids;
    std::vector<Setting> settings;
    Journal j;
};

} // namespace

TEST_F(CatalogueRegistry, EveryRegistryTweakAppliesAndRevertsToWhatWasThere)
{
    // The starting states must not count as applied, or the checks after the batch would prove
    // nothing.
    for (const auto& id : ids)
        EXPECT_FALSE(applied(id, j.journal)) << id;

    EXPECT_TRUE(j.batch(ids).reboot);
    for (const auto& s : settings) {
        const auto& r = *s.reg;
        SCOPED_TRACE(r.path + "\\" + r.name);
        // Turns the setting's own variant into the payload variant of the backend, keeping the
        // alternative it holds. Each value is then checked twice, through reg_read and through the
        // Win32 calls.
        system::RegPayload value = std::visit([](const auto& v) { return system::RegPayload(v); }, r.target);
        EXPECT_EQ(system::reg_read(r.hive, r.path, r.name), (system::RegValue { true, value, r.kind }));
        EXPECT_EQ(raw_read(r.hive, r.path, r.name), target(r));
    }
    for (const auto& id : ids) {
        EXPECT_TRUE(applied(id, j.journal)) << id;
        EXPECT_TRUE(tweaks::TWEAK_BY_ID(id)->can_revert(j.journal)) << id;
    }
    // The largest DWORD has to come back as an unsigned 4294967295, not as -1 or cut short.
    EXPECT_EQ(system::reg_read(system::HKLM, tweaks::MM, "NetworkThrottlingIndex"),
        (system::RegValue { true, std::uint64_t { 4294967295u }, system::RegType::Dword }));
    expect_listed_by_reg_exe(true);

    j.batch({}, ids);
    expect_as_before();
    for (const auto& id : ids)
        EXPECT_FALSE(applied(id, j.journal)) << id;
    expect_listed_by_reg_exe(false);
    EXPECT_EQ(j.file(), EMPTY_JOURNAL);
}

TEST_F(CatalogueRegistry, RestoreAllAfterRegistryAndCommandTweaksLeavesAnEmptyJournal)
{
    Stubs stubs;
    model_powercfg(stubs);
    const std::vector<std::string> commands = { "power_high", "hibernate_off", "dynamic_tick" };
    std::vector<std::string> all = ids;
    all.insert(all.end(), commands.begin(), commands.end());
    j.batch(all);
    // Collected as a set because the journal is expected to hold one entry per registry value,
    // even if several tweaks share it.
    std::set<std::string> values;
    for (const auto& s : settings)
        values.insert(system::Backup::key(s.reg->hive, s.reg->path, s.reg->name));

    // Marks where the log stood, so that only commands run by restore_all are compared below.
    size_t before_restore = stubs.lines().size();
    EXPECT_EQ(j.journal.restore_all().count, static_cast<int>(values.size() + commands.size()));
    EXPECT_EQ(j.file(), EMPTY_JOURNAL);
    EXPECT_FALSE(j.journal.has_changes());
    expect_as_before();
    for (const auto& id : all)
        EXPECT_FALSE(applied(id, j.journal)) << id;

    // Each undo line exactly once.
    auto lines = stubs.lines();
    // A multiset ignores the order of the undo commands but still shows one that ran twice, which
    // a set would hide.
    std::multiset<std::string> ran(lines.begin() + static_cast<long>(before_restore), lines.end());
    EXPECT_EQ(ran,
        (std::multiset<std::string> { std::string("powercfg /setactive ") + tweaks::POWER_BALANCED, "powercfg -h on",
            "bcdedit /deletevalue disabledynamictick" }));
    EXPECT_EQ(stubs.state()["active"], tweaks::POWER_BALANCED);
}

// Each scheme tweak goes back to the scheme it found, whatever was undone before it. The active
// scheme runs Balanced, High, copy, then Balanced when power_high is reverted, and High when
// power_ultimate is.
TEST(WinTweaks, PowerSchemesUndoInTheOrderTheUserChooses)
{
    Stubs stubs;
    model_powercfg(stubs);
    Journal j;
    auto active = [&] { return stubs.state()["active"].get<std::string>(); };

    j.batch({ "power_high" });
    EXPECT_EQ(active(), tweaks::POWER_HIGH);
    j.batch({ "power_ultimate" });
    EXPECT_EQ(active(), ULTIMATE_COPY);

    j.batch({}, { "power_high" });
    EXPECT_EQ(active(), tweaks::POWER_BALANCED) << "the scheme from before power_high";
    EXPECT_FALSE(applied("power_high", j.journal));
    // Still expected to count as applied although its copy is no longer the active scheme.
    EXPECT_TRUE(applied("power_ultimate", j.journal));

    j.batch({}, { "power_ultimate" });
    EXPECT_EQ(active(), tweaks::POWER_HIGH) << "the scheme from before power_ultimate";
    EXPECT_EQ(stubs.state()["deleted"], ULTIMATE_COPY);
    EXPECT_FALSE(applied("power_ultimate", j.journal));

    const std::string set = "powercfg /setactive ";
    // The full log in order: one query before each apply and none on revert, which uses the
    // recorded scheme. The undo of power_ultimate switches first and deletes second, since the
    // scheme being deleted may be the active one.
    EXPECT_EQ(stubs.lines("powercfg"),
        (std::vector<std::string> { "powercfg /getactivescheme", set + tweaks::POWER_HIGH, "powercfg /getactivescheme",
            std::string("powercfg -duplicatescheme ") + tweaks::POWER_ULTIMATE_TEMPLATE, set + ULTIMATE_COPY,
            set + tweaks::POWER_BALANCED, set + tweaks::POWER_HIGH, "powercfg /delete " + ULTIMATE_COPY }));
    EXPECT_EQ(j.file(), EMPTY_JOURNAL);
}

TEST(WinTweaks, CommandTweaksRunTheirCommandsAndOnRevertTheirUndo)
{
    struct Case {
        const char* id;
        const char* apply;
        const char* revert;
    };
    const Case cases[] = {
        { "dynamic_tick", "bcdedit /set disabledynamictick yes", "bcdedit /deletevalue disabledynamictick" },
        { "hibernate_off", "powercfg -h off", "powercfg -h on" },
    };
    // No rules are set for either tool; the checks here need only the call log.
    Stubs stubs;
    Journal j;
    std::vector<std::string> ids, applies, reverts;
    for (const auto& c : cases) {
        ids.push_back(c.id);
        applies.push_back(c.apply);
        reverts.push_back(c.revert);
    }

    j.batch({}, ids);
    EXPECT_TRUE(stubs.lines().empty()) << "nothing to undo before the program applied them";

    EXPECT_TRUE(j.batch(ids).reboot);
    EXPECT_EQ(stubs.lines(), applies);
    for (const auto& c : cases)
        EXPECT_TRUE(applied(c.id, j.journal)) << c.id;

    j.batch({}, ids);
    // The log keeps growing through the test, so the second comparison expects the apply commands
    // followed by the undo commands.
    std::vector<std::string> both = applies;
    both.insert(both.end(), reverts.begin(), reverts.end());
    EXPECT_EQ(stubs.lines(), both);
    for (const auto& c : cases)
        EXPECT_FALSE(applied(c.id, j.journal)) << c.id;
    EXPECT_EQ(j.file(), EMPTY_JOURNAL);
}

TEST(WinTweaks, TwoSchemesAndUltimateTwiceComeBackToTheUsersOwn)
{
    Stubs stubs;
    model_powercfg(stubs);
    const std::string own = "1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9";
    // Replaces the whole state file, so it must come after model_powercfg, which seeds Balanced.
    stubs.state({ { "active", own } });
    Journal j;
    j.batch({ "power_high" });
    j.batch({ "power_ultimate" });
    j.batch({ "power_ultimate" });
    EXPECT_EQ(stubs.state()["active"], ULTIMATE_COPY);
    int copies = 0;
    for (const auto& line : stubs.lines("powercfg"))
        copies += line.find("-duplicatescheme") != std::string::npos;
    EXPECT_EQ(copies, 1) << "applied twice, copied once";

    // Two entries, one per tweak: the second power_ultimate adds none.
    EXPECT_EQ(j.journal.restore_all(), (system::Backup::RestoreSummary { 2, "" }));
    // The order of undoing matters here. If power_high went back to `own` first and power_ultimate
    // then went back to its recorded scheme, High performance would end up active.
    EXPECT_EQ(stubs.state()["active"], own) << "the user's scheme, not High performance";
    EXPECT_EQ(stubs.state()["deleted"], ULTIMATE_COPY);
    EXPECT_EQ(j.file(), EMPTY_JOURNAL);
}

// Originals of every registry type and of shapes a plain read would change, written with
// the Win32 calls, journalled, overwritten by a tweak's DWORD, and put back from the saved
// journal; compared type for type and byte for byte through RegQueryValueExW. (A string
// without its terminator is missing: Wine's RegSetValueExW adds one, so Wine cannot hold it.)
TEST(WinJournal, EveryShapeOfOriginalComesBackExactly)
{
    struct Case {
        const char* name;
        Raw original;
    };
    // Literals with embedded nulls carry an explicit length, as a plain conversion would stop at
    // the first null. "sz empty" holds no bytes while "sz only terminator" holds 2, and the
    // journal must keep them apart.
    const Case cases[] = {
        { "none", { true, REG_NONE, std::string("\x01\x00", 2) } },
        { "none empty", { true, REG_NONE, "" } },
        { "sz", text(REG_SZ, "400") },
        { "sz empty", { true, REG_SZ, "" } },
        { "sz only terminator", text(REG_SZ, "") },
        { "sz embedded nul", { true, REG_SZ, utf16(std::wstring(L"ab\0cd\0", 6)) } },
        { "sz odd length", { true, REG_SZ, std::string("a\0b", 3) } },
        { "expand sz", text(REG_EXPAND_SZ, "%SystemRoot%\\system32") },
        { "binary", { true, REG_BINARY, std::string("\x00\xFF\x10", 3) } },
        { "binary empty", { true, REG_BINARY, "" } },
        { "dword", dword(3) },
        { "dword 3 bytes", { true, REG_DWORD, std::string("\x01\x02\x03", 3) } },
        { "dword 8 bytes", { true, REG_DWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) } },
        { "dword big endian", { true, REG_DWORD_BIG_ENDIAN, std::string("\x00\x00\x00\x01", 4) } },
        { "link", { true, REG_LINK, utf16(L"\\Registry\\Machine\\Software") } },
        { "multi sz", { true, REG_MULTI_SZ, utf16(std::wstring(L"первый\0second\0\0", 15)) } },
        { "multi sz empty element", { true, REG_MULTI_SZ, utf16(std::wstring(L"a\0\0b\0\0", 6)) } },
        { "multi sz empty", { true, REG_MULTI_SZ, utf16(std::wstring(L"\0", 1)) } },
        { "multi sz nothing", { true, REG_MULTI_SZ, "" } },
        { "resource list", { true, REG_RESOURCE_LIST, std::string("\x01\x00\x00\x00", 4) } },
        { "full resource descriptor", { true, REG_FULL_RESOURCE_DESCRIPTOR, std::string("\x02", 1) } },
        { "requirements list", { true, REG_RESOURCE_REQUIREMENTS_LIST, std::string("\x03\x00", 2) } },
        { "qword", qword(0x100000001ull) },
        { "qword 4 bytes", { true, REG_QWORD, std::string("\x01\x02\x03\x04", 4) } },
        { "unknown type", { true, 0x1234, std::string("xyz") } },
    };
    const std::string path = "Software\\VorlixTest\\Shapes";
    CreatedKeys keys;
    keys.watch(system::HKCU, path);
    TempDir dir;
    {
        // The scope ends this journal before the next one is opened, so the restored values can
        // come only from the saved file.
        system::Backup journal(dir.file("backup.json"));
        for (const auto& c : cases) {
            raw_write(system::HKCU, path, c.name, c.original);
            // Checks the starting point first, so that a shape the registry itself alters is not
            // blamed on the journal.
            ASSERT_EQ(raw_read(system::HKCU, path, c.name), c.original) << c.name << ": Wine stores it as given";
            journal.remember_reg(system::HKCU, path, c.name);
        }
        ASSERT_TRUE(journal.commit());
    }
    // Must follow the commit, since remember_reg has to see the originals. No case is a DWORD of
    // 1, so every value really changes and an entry left unrestored shows up.
    for (const auto& c : cases)
        ASSERT_TRUE(system::reg_write(system::HKCU, path, c.name, std::uint64_t { 1 }));

    system::Backup reloaded(dir.file("backup.json"));
    EXPECT_EQ(reloaded.restore_all(), (system::Backup::RestoreSummary { static_cast<int>(std::size(cases)), "" }));
    for (const auto& c : cases)
        EXPECT_EQ(raw_read(system::HKCU, path, c.name), c.original) << c.name;
}

// Another program holds backup.json open without read sharing while the program starts:
// the journal is not taken for empty, nothing is changed while it stays unreadable, and
// once it can be read again its first states win over what was recorded meanwhile.
TEST(WinJournal, ALockedJournalIsNeverReplaced)
{
    const std::string path = "Software\\VorlixTest\\Locked";
    CreatedKeys keys;
    keys.watch(system::HKCU, path);
    raw_write(system::HKCU, path, "v", dword(7));
    TempDir dir;
    const std::string file = dir.file("backup.json");
    {
        // Saves 7 as the first state of "v"; the rest of the test checks that this record
        // survives.
        system::Backup first(file);
        first.remember_reg(system::HKCU, path, "v");
        ASSERT_TRUE(first.commit());
    }
    ASSERT_TRUE(system::reg_write(system::HKCU, path, "v", std::uint64_t { 1 }));  // the program's own value
    const std::string before = read_file(file);

    // Share mode 0 makes every other attempt to open the file fail, for reading as well as
    // writing, until the handle is closed.
    HANDLE lock = CreateFileW(wide(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    system::Backup journal(file);
    EXPECT_FALSE(journal.has_reg(system::Backup::key(system::HKCU, path, "v")));
    const auto& game_mode = *tweaks::TWEAK_BY_ID("game_mode");
    std::mutex app_lock;
    // The call itself still returns a result; the unreadable journal is reported as the single
    // entry in its errors.
    auto r = tweaks::apply_tweaks({ "game_mode" }, {}, false, journal, app_lock);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->errors.size(), 1u);
    EXPECT_NE(r->errors[0].find("backup.json сейчас не читается"), std::string::npos) << r->errors[0];
    EXPECT_FALSE(game_mode.is_applied(nullptr)) << "nothing changed";
    journal.remember_reg(system::HKCU, path, "v");  // records the program's value as if first
    EXPECT_FALSE(journal.commit());
    // Restoring has to report the unreadable file too, rather than look like a journal with
    // nothing to undo.
    EXPECT_NE(journal.restore_all().error.find("не читается"), std::string::npos);
    // Must come before read_file, which would fail on the locked file and return an empty string.
    CloseHandle(lock);
    EXPECT_EQ(read_file(file), before) << "never replaced while unreadable";

    // Readable again: the next change goes ahead, and the file's first state wins.
    journal.remember_reg(system::HKCU, path, "v");
    // The journal object now holds 1 for "v" and the file holds 7; the commit has to keep the 7.
    ASSERT_TRUE(journal.commit());
    // Both records concern the same value, so one entry is restored, and the registry goes from 1
    // back to 7.
    EXPECT_EQ(journal.restore_all(), (system::Backup::RestoreSummary { 1, "" }));
    EXPECT_EQ(raw_read(system::HKCU, path, "v"), dword(7));
}
