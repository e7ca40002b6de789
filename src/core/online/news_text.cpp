#include "core/online/news_text.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/base/html_text.h"
#include "platform/utf8.h"

namespace vorlix::news {

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

bool bracket_name(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*';
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

std::string _text(std::string_view text, std::size_t n)
{
    // Bracket tags ([img], [/url], [*], [url=...]) and HTML tags become blanks.
    std::string a;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '[') {
            std::size_t j = i + 1;
            if (j < text.size() && text[j] == '/')
                ++j;
            std::size_t k = j;
            while (k < text.size() && bracket_name(text[k]))
                ++k;
            auto close = text.find(']', k);
            if (k > j && close != std::string_view::npos) {
                a += ' ';
                i = close + 1;
                continue;
            }
        }
        a += text[i++];
    }
    std::string b;
    for (std::size_t i = 0; i < a.size();) {
        auto close = a[i] == '<' ? a.find('>', i + 1) : std::string::npos;
        if (close != std::string::npos) {
            b += ' ';
            i = close + 1;
        } else {
            b += a[i++];
        }
    }
    std::string c;
    for (char ch : b) {
        if (blank(ch)) {
            if (!c.empty() && c.back() != ' ')
                c += ' ';
        } else {
            c += ch;
        }
    }
    std::string out = html::unescape(trim(c));
    // Characters, not bytes: the texts are mostly Russian.
    if (utf8::characters(out) <= n)
        return out;
    std::string head = utf8::first_characters(out, n);
    if (auto sp = head.rfind(' '); sp != std::string::npos)
        head.resize(sp);
    return head + "\xE2\x80\xA6";
}

std::optional<std::vector<NewsItem>> parse_steam(std::string_view body, long long appid, const std::string& name, double now)
{
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    auto appnews = j.find("appnews");
    if (appnews == j.end() || !appnews->is_object())
        return std::nullopt;
    auto list = appnews->find("newsitems");
    if (list == appnews->end() || !list->is_array())
        return std::nullopt;
    auto text = [](const nlohmann::json& o, const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::vector<NewsItem> out;
    for (const auto& it : *list) {
        if (!it.is_object())
            continue;
        auto d = it.find("date");
        double date = d != it.end() && d->is_number() ? d->get<double>() : 0;
        if (date < now - 2592000) // 30 days
            continue;
        NewsItem item;
        item.source = name;
        item.kind = Kind::Game;
        item.appid = appid;
        item.title = html::unescape(text(it, "title"));
        item.text = _text(text(it, "contents"));
        item.url = text(it, "url");
        item.date = date;
        out.push_back(std::move(item));
    }
    return out;
}

NewsItem feed_item(const std::string& source, const std::vector<FeedChild>& children, double now)
{
    NewsItem item;
    item.source = source;
    item.kind = Kind::News;
    item.image = "";
    std::optional<double> date;
    bool have_title = false, have_link = false, have_text = false, have_date = false, have_image = false;
    for (const auto& c : children) {
        if (c.name == "title" && !have_title) {
            have_title = true;
            // Feeds escape their titles twice (&amp;amp;): the reader undid one level.
            item.title = html::unescape(html::unescape(trim(c.text)));
        } else if (c.name == "link" && !have_link) {
            have_link = true;
            item.url = trim(c.text);
        } else if (c.name == "description" && !have_text) {
            have_text = true;
            item.text = _text(c.text);
        } else if (c.name == "pubDate" && !have_date) {
            have_date = true;
            date = rfc2822(c.text);
        } else if (c.name == "enclosure" && !have_image) {
            have_image = true;
            if (c.type.rfind("image", 0) == 0)
                item.image = c.url;
        }
    }
    item.date = date.value_or(now);
    return item;
}

std::optional<double> rfc2822(std::string_view text)
{
    // [day-name ","] day month year hour ":" minute [":" second] zone  (RFC 2822, section 3.3)
    std::vector<std::string> tok;
    std::string cur;
    for (char ch : text) {
        if (blank(ch) || ch == ',') {
            if (!cur.empty())
                tok.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty())
        tok.push_back(cur);
    if (tok.size() < 4)
        return std::nullopt;
    std::size_t i = 0;
    if (!tok[0].empty() && !(tok[0][0] >= '0' && tok[0][0] <= '9'))
        ++i;
    if (tok.size() - i < 4)
        return std::nullopt;
    auto number = [](const std::string& s, long long lo, long long hi) -> std::optional<long long> {
        if (s.empty() || s.size() > 4)
            return std::nullopt;
        long long v = 0;
        for (char ch : s) {
            if (ch < '0' || ch > '9')
                return std::nullopt;
            v = v * 10 + (ch - '0');
        }
        if (v < lo || v > hi)
            return std::nullopt;
        return v;
    };
    static constexpr std::array<std::string_view, 12> MONTHS { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep",
        "oct", "nov", "dec" };
    auto day = number(tok[i], 1, 31);
    unsigned month = 0;
    std::string m = tok[i + 1].substr(0, 3);
    for (auto& ch : m)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    for (unsigned k = 0; k < 12; ++k)
        if (MONTHS[k] == m && tok[i + 1].size() <= 9)
            month = k + 1;
    auto year = number(tok[i + 2], 0, 9999);
    if (!day || !month || !year)
        return std::nullopt;
    long long y = *year;
    if (tok[i + 2].size() <= 2) // obsolete two-digit years
        y += y < 50 ? 2000 : 1900;
    // The time: hh:mm[:ss].
    const std::string& t = tok[i + 3];
    std::vector<std::string> hms;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= t.size(); ++k)
        if (k == t.size() || t[k] == ':') {
            hms.push_back(t.substr(from, k - from));
            from = k + 1;
        }
    if (hms.size() < 2 || hms.size() > 3)
        return std::nullopt;
    auto hh = number(hms[0], 0, 23), mm = number(hms[1], 0, 59);
    auto ss = hms.size() == 3 ? number(hms[2], 0, 60) : std::optional<long long>(0);
    if (!hh || !mm || !ss)
        return std::nullopt;
    long long offset = 0;
    if (tok.size() > i + 4) {
        const std::string& z = tok[i + 4];
        if ((z[0] == '+' || z[0] == '-') && z.size() == 5) {
            auto v = number(z.substr(1), 0, 9959);
            if (!v)
                return std::nullopt;
            offset = (*v / 100 * 3600 + *v % 100 * 60) * (z[0] == '-' ? -1 : 1);
        } else {
            struct Zone {
                std::string_view name;
                int hours;
            };
            static constexpr Zone ZONES[] = { { "UT", 0 }, { "UTC", 0 }, { "GMT", 0 }, { "Z", 0 }, { "EST", -5 }, { "EDT", -4 },
                { "CST", -6 }, { "CDT", -5 }, { "MST", -7 }, { "MDT", -6 }, { "PST", -8 }, { "PDT", -7 } };
            for (const auto& zone : ZONES)
                if (zone.name == z)
                    offset = zone.hours * 3600;
        }
    }
    long long days = days_from_civil(y, month, static_cast<unsigned>(*day));
    return static_cast<double>(days * 86400 + *hh * 3600 + *mm * 60 + *ss - offset);
}

} // namespace vorlix::news
