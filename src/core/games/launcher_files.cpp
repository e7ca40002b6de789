#include "core/games/launcher_files.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <map>
#include <set>

#include "common/json_text.h"
#include "core/base/winpath.h"
#include "platform/utf8.h"

using json = nlohmann::ordered_json;

namespace vorlix::libraries {

namespace {

// A text member of a JSON object; `fallback` when absent or not a text.
std::string text_of(const json& object, const char* key, std::string fallback = "")
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The value of attribute `name` in XML text starting at `from`: the first occurrence that
// stands as an attribute of its own (blank before it, "=" and a quoted value after it).
std::optional<std::string> attribute(std::string_view text, std::string_view name, size_t from = 0)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at == 0 || !blank(text[at - 1]))
            continue;
        size_t i = at + name.size();
        while (i < text.size() && blank(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && blank(text[i]))
            ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
            continue;
        size_t end = text.find(text[i], i + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return std::string(text.substr(i + 1, end - i - 1));
    }
    return std::nullopt;
}

// XML's predefined and numeric character references, so that "Tom &amp; Jerry" reads as written.
std::string xml_unescape(std::string_view s)
{
    static const std::pair<std::string_view, std::string_view> named[]
        = { { "&amp;", "&" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" }, { "&apos;", "'" } };
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        bool done = false;
        for (const auto& [from, to] : named)
            if (s.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                done = true;
                break;
            }
        if (done)
            continue;
        size_t semi = s.find(';', i);
        if (s.substr(i, 2) == "&#" && semi != std::string_view::npos && semi - i <= 10) {
            bool hex = i + 2 < s.size() && (s[i + 2] == 'x' || s[i + 2] == 'X');
            std::string digits(s.substr(i + (hex ? 3 : 2), semi - i - (hex ? 3 : 2)));
            char32_t cp = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                int d = c >= '0' && c <= '9'      ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
                if (d < 0 || cp > 0x10FFFF) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
            }
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                utf8::append(out, cp);
                i = semi + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

} // namespace

std::optional<EpicGame> _epic_manifest(const json& manifest, const FolderTest& is_folder)
{
    if (!manifest.is_object())
        return std::nullopt;
    std::string app = text_of(manifest, "AppName");
    if (app.empty() || app.rfind("UE_", 0) == 0)
        return std::nullopt;

    std::set<std::string> categories;
    if (auto it = manifest.find("AppCategories"); it != manifest.end() && it->is_array())
        for (const auto& c : *it)
            if (c.is_string())
                categories.insert(utf8::lower(c.get<std::string>()));
    if (!categories.empty() && !categories.contains("games")
        && std::any_of(categories.begin(), categories.end(),
            [](const std::string& c) { return c == "engines" || c == "plugins" || c == "addons" || c == "assets"; }))
        return std::nullopt;

    std::string folder = text_of(manifest, "InstallLocation");
    bool incomplete = manifest.contains("bIsIncompleteInstall") && manifest["bIsIncompleteInstall"].is_boolean()
        && manifest["bIsIncompleteInstall"].get<bool>();
    if ((incomplete || !folder.empty()) && !is_folder(folder))
        return std::nullopt;

    // A size of 0 is taken as given: such a game is listed at 0 rather than measured.
    std::uint64_t size = 0;
    if (auto it = manifest.find("InstallSize"); it != manifest.end()) {
        if (it->is_number_unsigned())
            size = it->get<std::uint64_t>();
        else if (it->is_number_integer())
            size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, it->get<std::int64_t>()));
        else if (it->is_number_float() && it->get<double>() > 0 && it->get<double>() < 1.8e19)
            size = static_cast<std::uint64_t>(it->get<double>());
    }
    std::string name = text_of(manifest, "DisplayName");
    return EpicGame { app, name.empty() ? app : name, folder, size, text_of(manifest, "CatalogNamespace"),
        text_of(manifest, "CatalogItemId") };
}

std::vector<EpicGame> _launcher_list(std::string_view text, std::size_t* malformed)
{
    std::size_t bad = 0;
    std::vector<EpicGame> games;
    json data = json_text::parse(text);
    if (!data.is_object() || !data.contains("InstallationList") || !data["InstallationList"].is_array()) {
        bad = 1;
    } else {
        for (const auto& item : data["InstallationList"]) {
            bool wrong = !item.is_object();
            for (const char* key : { "AppName", "InstallLocation" })
                wrong = wrong || (item.contains(key) && !item[key].is_string() && !item[key].is_null());
            if (wrong) {
                ++bad;
                continue;
            }
            std::string app = text_of(item, "AppName");
            std::string location = text_of(item, "InstallLocation");
            // Engine installs (UE_5.3) sit in the same list as games, often outside any
            // "Unreal" folder, and are tens of gigabytes to measure.
            if (app.empty() || location.empty() || app.rfind("UE_", 0) == 0
                || utf8::lower(location).find("unreal") != std::string::npos)
                continue;
            games.push_back({ app, winpath::last_segment(location), location, std::nullopt, "", "" });
        }
    }
    if (malformed)
        *malformed = bad;
    return games;
}

std::optional<XboxConfig> _xbox_config(std::string_view text)
{
    size_t at = 0;
    for (;; ++at) {
        at = text.find("<Identity", at);
        if (at == std::string_view::npos)
            return std::nullopt;
        char next = at + 9 < text.size() ? text[at + 9] : '\0';
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' || next == '>')
            break;
    }
    size_t tag_end = text.find('>', at);
    std::string_view tag = text.substr(at, tag_end == std::string_view::npos ? tag_end : tag_end - at);
    auto pkg = attribute(tag, "Name");
    if (!pkg || pkg->empty())
        return std::nullopt;
    XboxConfig config { xml_unescape(*pkg), std::nullopt, "", "" };
    // "ms-resource:..." points into the package's resource table, which only Windows reads;
    // shown as it is, it would name the game "ms-resource:DisplayName".
    if (auto display = attribute(text, "DefaultDisplayName"))
        if (utf8::ascii_lower(*display).rfind("ms-resource:", 0) != 0)
            config.display = xml_unescape(*display);
    // Larger first: the card shows a cover of about 200 px.
    auto first_picture = [&](std::initializer_list<std::string_view> names) {
        for (auto n : names)
            if (auto value = attribute(text, n))
                if (std::string file = xml_unescape(*value); _art_segments(file))
                    return file;
        return std::string();
    };
    config.cover = first_picture({ "Square480x480Logo", "Square150x150Logo", "StoreLogo", "Square44x44Logo" });
    config.hero = first_picture({ "SplashScreenImage", "Wide310x150Logo" });
    return config;
}

std::optional<std::vector<std::string>> _art_segments(std::string_view name)
{
    std::vector<std::string> segments;
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        char c = i < name.size() ? name[i] : '/';
        if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>'
            || c == '|')
            return std::nullopt;
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        // Windows drops a segment's trailing dots and blanks, so "..." or ".. " is "..".
        if (part.empty() || part.back() == '.' || part.back() == ' ')
            return std::nullopt;
        segments.push_back(std::move(part));
        part.clear();
    }
    std::string last = utf8::ascii_lower(segments.back());
    if (!last.ends_with(".png") && !last.ends_with(".jpg") && !last.ends_with(".jpeg"))
        return std::nullopt;
    return segments;
}

void _xbox_match(std::vector<GameEntry>& entries, const json& answers)
{
    if (!answers.is_array())
        return;
    // Package names are case-insensitive: the config may spell one differently from Windows.
    std::map<std::string, std::string> launch;
    for (const auto& a : answers) {
        if (!a.is_object())
            continue;
        std::string name = text_of(a, "Name");
        std::string family = text_of(a, "PackageFamilyName");
        if (name.empty() || family.empty())
            continue;
        std::string app = text_of(a, "App");
        launch.emplace(utf8::ascii_lower(name), "shell:AppsFolder\\" + family + "!" + (app.empty() ? "Game" : app));
    }
    for (auto& e : entries) {
        if (e.source != GameSource::Xbox || e.pkg.empty())
            continue;
        if (auto it = launch.find(utf8::ascii_lower(e.pkg)); it != launch.end())
            e.launch_url = it->second;
    }
}

} // namespace vorlix::libraries
