#include "core/online/hwid.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/base/processes.h"
#include "core/base/registry.h"
#include "core/base/settings.h"
#include "platform/measure.h"
#include "platform/random.h"
#include "platform/utf8.h"

namespace vorlix::hwid {

namespace {

std::string hwid_hex(std::string_view bytes)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

std::string hwid_trim(std::string s)
{
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::vector<std::string> parts()
{
    std::vector<std::string> out;
    auto guid = system::reg_read(system::HKLM, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
    if (auto* text = std::get_if<std::string>(&guid.value); guid.exists && text && !hwid_trim(*text).empty())
        out.push_back(*text);
    std::istringstream lines(system::powershell("(Get-CimInstance Win32_BaseBoard).SerialNumber; "
                                                "(Get-CimInstance Win32_Processor | Select -First 1).ProcessorId",
        15));
    for (std::string line; std::getline(lines, line);) {
        line = hwid_trim(line);
        // Boards without a serial of their own say "To be filled by O.E.M." and the like.
        if (!line.empty() && utf8::ascii_lower(line).find("o.e.m") == std::string::npos)
            out.push_back(line);
    }
    return out;
}

std::optional<std::string> stored(const settings::Store& settings)
{
    auto s = settings.load();
    if (s.contains("hwid") && s["hwid"].is_string() && !s["hwid"].get<std::string>().empty())
        return s["hwid"].get<std::string>();
    return std::nullopt;
}

} // namespace

std::string from_parts(const std::vector<std::string>& parts)
{
    std::string text = TAG;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? "|" : "") + parts[i];
    auto digest = platform::sha256(text.data(), text.size());
    return hwid_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())).substr(0, 40);
}

std::string compute(settings::Store& settings)
{
    auto old = stored(settings);
    auto found = parts();
    std::string id = !found.empty() ? from_parts(found) : old ? *old : hwid_hex(platform::secure_random(20));
    if (id != old)
        (void)settings.update(nlohmann::ordered_json { { "hwid", id } });
    return id;
}

std::string Id::get()
{
    std::lock_guard guard(m_lock);
    if (!m_kept)
        m_kept = compute(m_settings);
    return *m_kept;
}

} // namespace vorlix::hwid
