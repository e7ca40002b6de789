// A stand-in for the NVIDIA driver's settings database behind nvapi_QueryInterface: the
// thirteen DRS functions over profiles held in memory. The native tests call it directly;
// the fake nvapi64.dll of the Wine tests keeps the same model in a file between calls.
// Failures on request: a refused setting id, -137 from every call, no such function.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/drivers/nvidia.h"

namespace vorlix::test::fake_nvapi {

struct Value {
    std::uint32_t value = 0;
    bool predefined = false;  // the driver's own value, not the user's
};
struct Profile {
    std::string name;
    std::set<std::string> apps;
    std::map<std::uint32_t, Value> settings;
};

struct Driver {
    std::vector<Profile> profiles { Profile { "Base Profile", {}, {} } };
    std::set<std::uint32_t> refuse;        // SetSetting of these ids fails with -5
    bool no_rights = false;                // every call answers -137
    std::uint32_t missing_function = 0;    // this interface id has no address
    int saves = 0;
    int sessions = 0;                      // open sessions
    std::vector<std::string> calls;

    // Text form for the fake library's state file: one profile a line.
    std::string dump() const
    {
        std::ostringstream out;
        out << "refuse";
        for (auto id : refuse)
            out << ' ' << id;
        out << "\nsaves " << saves << "\n";
        for (const auto& p : profiles) {
            out << "profile " << p.name.size() << ' ' << p.name << ' ' << p.apps.size();
            for (const auto& a : p.apps)
                out << ' ' << a.size() << ' ' << a;
            out << ' ' << p.settings.size();
            for (const auto& [id, v] : p.settings)
                out << ' ' << id << ' ' << v.value << ' ' << v.predefined;
            out << "\n";
        }
        return out.str();
    }
    static std::string read_sized(std::istream& in)
    {
        std::size_t n = 0;
        in >> n;
        in.get();
        std::string s(n, '\0');
        in.read(s.data(), std::streamsize(n));
        return s;
    }
    void load(const std::string& text)
    {
        profiles.clear();
        refuse.clear();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string tag;
            in >> tag;
            if (tag == "refuse") {
                std::uint32_t id;
                while (in >> id)
                    refuse.insert(id);
            } else if (tag == "saves") {
                in >> saves;
            } else if (tag == "profile") {
                Profile p;
                p.name = read_sized(in);
                std::size_t apps = 0, settings = 0;
                in >> apps;
                for (std::size_t i = 0; i < apps; ++i)
                    p.apps.insert(read_sized(in));
                in >> settings;
                for (std::size_t i = 0; i < settings; ++i) {
                    std::uint32_t id, value;
                    bool predefined;
                    in >> id >> value >> predefined;
                    p.settings[id] = { value, predefined };
                }
                profiles.push_back(std::move(p));
            }
        }
        if (profiles.empty())
            profiles.push_back(Profile { "Base Profile", {}, {} });
    }
};

inline Driver& driver()
{
    static Driver d;
    return d;
}

inline std::string narrow(const std::uint16_t* s)
{
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

using nvidia::Handle;
inline Handle handle_of(std::size_t index)
{
    return reinterpret_cast<Handle>(index + 1);
}
inline Profile* profile_of(Handle h)
{
    auto i = reinterpret_cast<std::uintptr_t>(h);
    auto& ps = driver().profiles;
    return i >= 1 && i <= ps.size() ? &ps[i - 1] : nullptr;
}

#define FAKE_GUARD(name)                                                                                               \
    driver().calls.push_back(name);                                                                                    \
    if (driver().no_rights)                                                                                            \
        return -137;

inline std::int32_t Initialize()
{
    driver().calls.push_back("Initialize");
    return 0;
}
inline std::int32_t CreateSession(Handle* s)
{
    FAKE_GUARD("CreateSession");
    ++driver().sessions;
    *s = reinterpret_cast<Handle>(0x5e55);
    return 0;
}
inline std::int32_t DestroySession(Handle)
{
    FAKE_GUARD("DestroySession");
    --driver().sessions;
    return 0;
}
inline std::int32_t LoadSettings(Handle)
{
    FAKE_GUARD("LoadSettings");
    return 0;
}
inline std::int32_t SaveSettings(Handle)
{
    FAKE_GUARD("SaveSettings");
    ++driver().saves;
    return 0;
}
inline std::int32_t GetBaseProfile(Handle, Handle* p)
{
    FAKE_GUARD("GetBaseProfile");
    *p = handle_of(0);
    return 0;
}
inline std::int32_t GetSetting(Handle, Handle profile, std::uint32_t id, nvidia::SETTING* s)
{
    FAKE_GUARD("GetSetting");
    if (s->version != nvidia::SETTING_VER)
        return -9;
    auto* p = profile_of(profile);
    if (!p)
        return -5;
    auto it = p->settings.find(id);
    if (it == p->settings.end())
        return nvidia::SETTING_NOT_FOUND;
    s->settingId = id;
    s->settingLocation = 0;
    s->isCurrentPredefined = it->second.predefined;
    std::memcpy(s->current, &it->second.value, 4);
    return 0;
}
inline std::int32_t SetSetting(Handle, Handle profile, nvidia::SETTING* s)
{
    FAKE_GUARD("SetSetting");
    if (s->version != nvidia::SETTING_VER || s->settingType != 0)
        return -9;
    auto* p = profile_of(profile);
    if (!p || driver().refuse.contains(s->settingId))
        return -5;
    std::uint32_t v;
    std::memcpy(&v, s->current, 4);
    p->settings[s->settingId] = { v, false };
    return 0;
}
inline std::int32_t RestoreDefault(Handle, Handle profile, std::uint32_t id)
{
    FAKE_GUARD("RestoreDefault");
    auto* p = profile_of(profile);
    if (!p)
        return -5;
    return p->settings.erase(id) ? 0 : nvidia::SETTING_NOT_FOUND;
}
inline std::int32_t FindAppByName(Handle, std::uint16_t* name, Handle* out, nvidia::APPLICATION* app)
{
    FAKE_GUARD("FindAppByName");
    if (app->version != nvidia::APPLICATION_VER)
        return -9;
    auto& ps = driver().profiles;
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (ps[i].apps.contains(narrow(name))) {
            *out = handle_of(i);
            return 0;
        }
    return nvidia::EXE_NOT_FOUND;
}
inline std::int32_t FindProfileByName(Handle, std::uint16_t* name, Handle* out)
{
    FAKE_GUARD("FindProfileByName");
    auto& ps = driver().profiles;
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (ps[i].name == narrow(name)) {
            *out = handle_of(i);
            return 0;
        }
    return nvidia::PROFILE_NOT_FOUND;
}
inline std::int32_t CreateProfile(Handle, nvidia::PROFILE* p, Handle* out)
{
    FAKE_GUARD("CreateProfile");
    if (p->version != nvidia::PROFILE_VER)
        return -9;
    driver().profiles.push_back(Profile { narrow(p->profileName), {}, {} });
    *out = handle_of(driver().profiles.size() - 1);
    return 0;
}
inline std::int32_t CreateApplication(Handle, Handle profile, nvidia::APPLICATION* app)
{
    FAKE_GUARD("CreateApplication");
    auto* p = profile_of(profile);
    if (!p || app->version != nvidia::APPLICATION_VER)
        return -9;
    p->apps.insert(narrow(app->appName));
    return 0;
}
#undef FAKE_GUARD

inline void* query(std::uint32_t id)
{
    if (id == driver().missing_function)
        return nullptr;
    switch (id) {
    case 0x0150E828: return reinterpret_cast<void*>(&Initialize);
    case 0x0694D52E: return reinterpret_cast<void*>(&CreateSession);
    case 0xDAD9CFF8: return reinterpret_cast<void*>(&DestroySession);
    case 0x375DBD6B: return reinterpret_cast<void*>(&LoadSettings);
    case 0xFCBC7E14: return reinterpret_cast<void*>(&SaveSettings);
    case 0xDA8466A0: return reinterpret_cast<void*>(&GetBaseProfile);
    case 0x73BF8338: return reinterpret_cast<void*>(&GetSetting);
    case 0x577DD202: return reinterpret_cast<void*>(&SetSetting);
    case 0x53F0381E: return reinterpret_cast<void*>(&RestoreDefault);
    case 0xEEE566B2: return reinterpret_cast<void*>(&FindAppByName);
    case 0x7E4A9A0B: return reinterpret_cast<void*>(&FindProfileByName);
    case 0xCC176068: return reinterpret_cast<void*>(&CreateProfile);
    case 0x4347A9DE: return reinterpret_cast<void*>(&CreateApplication);
    }
    return nullptr;
}

// A fresh driver for one test.
inline Driver& reset()
{
    driver() = Driver {};
    return driver();
}

} // namespace vorlix::test::fake_nvapi
