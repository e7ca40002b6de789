#include "core/update/text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/utf8.h"

namespace vorlix::updater {

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

const std::string HEADING = "\xD0\xA7\xD1\x82\xD0\xBE \xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB3\xD0\xBE \xD0\xB2 "; // "Что нового в "

std::string text_of(const nlohmann::json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool hex64(std::string_view s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

// The update source's answer must be a JSON object.
bool answer_ok(const nlohmann::json& j, std::string& why)
{
    if (j.is_discarded() || !j.is_object()) {
        why = "Неверный ответ сервера обновлений";
        return false;
    }
    return true;
}

} // namespace

std::vector<long long> _ver(std::string_view text)
{
    std::vector<long long> out;
    for (std::size_t i = 0; i < text.size() && out.size() < 3;) {
        if (!digit(text[i])) {
            ++i;
            continue;
        }
        long long v = 0;
        while (i < text.size() && digit(text[i])) {
            v = v > 100'000'000'000LL ? v : v * 10 + (text[i] - '0');
            ++i;
        }
        out.push_back(v);
    }
    if (out.empty())
        out.push_back(0);
    return out;
}

bool newer(std::string_view version, std::string_view than)
{
    return _ver(than) < _ver(version); // lexicographic: a prefix is the smaller
}

std::string notes_since(std::string_view log, std::string_view installed)
{
    // Pieces start at every line that begins with the heading and a digit.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < log.size(); i = log.find('\n', i) == std::string_view::npos ? log.size() : log.find('\n', i) + 1) {
        if (log.compare(i, HEADING.size(), HEADING) == 0 && i + HEADING.size() < log.size() && digit(log[i + HEADING.size()]))
            starts.push_back(i);
    }
    std::string out;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::size_t end = k + 1 < starts.size() ? starts[k + 1] : log.size();
        std::string_view piece = log.substr(starts[k], end - starts[k]);
        std::size_t v = HEADING.size();
        while (v < piece.size() && (digit(piece[v]) || piece[v] == '.'))
            ++v;
        if (!newer(piece.substr(HEADING.size(), v - HEADING.size()), installed))
            continue;
        if (!out.empty())
            out += "\n\n";
        out += trim(piece);
    }
    return out.empty() ? trim(log) : out;
}

std::optional<UpdateInfo> parse_manifest(std::string_view body, const std::string& current, std::string& why)
{
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!answer_ok(j, why))
        return std::nullopt;
    UpdateInfo u;
    u.current = current;
    u.latest = text_of(j, "version");
    u.url = text_of(j, "url");
    u.available = !u.url.empty() && newer(u.latest, current);
    u.notes = utf8::first_characters(notes_since(text_of(j, "notes"), current), 4000);
    if (auto s = j.find("size"); s != j.end() && s->is_number_integer())
        u.size = std::max<long long>(0, s->get<long long>());
    std::string digest = text_of(j, "sha256");
    u.sha256 = hex64(digest) ? lower(digest) : "";
    return u;
}

std::optional<UpdateInfo> parse_release(std::string_view body, const std::string& current, std::string& why)
{
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (!answer_ok(j, why))
        return std::nullopt;
    UpdateInfo u;
    u.current = current;
    std::string tag = text_of(j, "tag_name");
    u.latest = tag.substr(std::min(tag.find_first_not_of('v'), tag.size()));
    const nlohmann::json* asset = nullptr;
    if (auto assets = j.find("assets"); assets != j.end() && assets->is_array())
        for (const auto& a : *assets) {
            std::string name = lower(a.is_object() ? text_of(a, "name") : "");
            if (name.size() >= 9 && name.compare(name.size() - 9, 9, "setup.exe") == 0) {
                asset = &a;
                break;
            }
        }
    std::string bodytext = text_of(j, "body");
    // The digest: "sha256", then colons or white space, then 64 hex digits.
    std::string low = lower(bodytext);
    for (std::size_t i = low.find("sha256"); i != std::string::npos; i = low.find("sha256", i + 1)) {
        std::size_t k = i + 6, sep = k;
        while (k < low.size() && (low[k] == ':' || low[k] == ' ' || low[k] == '\t' || low[k] == '\n' || low[k] == '\r'))
            ++k;
        if (k > sep && hex64(std::string_view(low).substr(k, 64))) {
            u.sha256 = low.substr(k, 64);
            break;
        }
    }
    // The notes without the digest's line (any line naming sha256 is emptied).
    std::string notes;
    std::size_t from = 0;
    while (from <= bodytext.size()) {
        std::size_t nl = bodytext.find('\n', from);
        std::string line = bodytext.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (lower(line).find("sha256") == std::string::npos)
            notes += line;
        if (nl == std::string::npos)
            break;
        notes += '\n';
        from = nl + 1;
    }
    u.notes = utf8::first_characters(trim(notes), 2000);
    if (asset) {
        u.url = text_of(*asset, "browser_download_url");
        if (auto s = asset->find("size"); s != asset->end() && s->is_number_integer())
            u.size = std::max<long long>(0, s->get<long long>());
    }
    u.available = asset && newer(u.latest, current);
    return u;
}

} // namespace vorlix::updater
