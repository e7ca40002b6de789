#include "core/games/store_text.h"

#include <limits>

#include "core/base/html_text.h"
#include "platform/utf8.h"

namespace vorlix::steam_store {

namespace {

char lo(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-blind comparison of `word` at `text[i]` (ASCII letters).
bool at(std::string_view text, std::size_t i, std::string_view word)
{
    if (i + word.size() > text.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lo(text[i + k]) != lo(word[k]))
            return false;
    return true;
}

// The byte length of the white-space character at text[i] (ASCII blanks and the no-break
// space that &nbsp; decodes to); 0 when there is none.
std::size_t space_at(std::string_view text, std::size_t i)
{
    if (i >= text.size())
        return 0;
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
        return 1;
    if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0)
        return 2;
    return 0;
}

std::size_t skip_spaces(std::string_view text, std::size_t i)
{
    while (std::size_t n = space_at(text, i))
        i += n;
    return i;
}

std::string trim(std::string_view text)
{
    std::size_t b = skip_spaces(text, 0);
    std::size_t e = text.size();
    while (e > b) {
        if (space_at(text, e - 1) == 1)
            --e;
        else if (e >= b + 2 && space_at(text, e - 2) == 2)
            e -= 2;
        else
            break;
    }
    return std::string(text.substr(b, e - b));
}

// Runs of white space to one blank, trimmed, at most `n` characters.
std::string squeeze(std::string_view text, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (space_at(text, i)) {
            i = skip_spaces(text, i);
            out += ' ';
        } else {
            out += text[i++];
        }
    }
    return utf8::first_characters(trim(out), n);
}

// A label followed by optional white space and a colon at text[i].
bool label_at(std::string_view text, std::size_t i)
{
    for (auto label : FIELDS)
        if (at(text, i, label)) {
            std::size_t j = skip_spaces(text, i + label.size());
            if (j < text.size() && text[j] == ':')
                return true;
        }
    return false;
}

// The first number directly followed by optional blanks and "GB"; `def` when none.
int gigabytes(std::string_view text, int def)
{
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t j = i;
        long long v = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            v = v > std::numeric_limits<int>::max() / 10 ? std::numeric_limits<int>::max() : v * 10 + (text[j] - '0');
            ++j;
        }
        if (at(text, skip_spaces(text, j), "gb"))
            return static_cast<int>(std::min<long long>(v, std::numeric_limits<int>::max()));
        i = j;
    }
    return def;
}

bool word_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || (static_cast<unsigned char>(c) & 0x80);
}

} // namespace

std::string _clean(std::string_view h)
{
    std::string out;
    for (std::size_t i = 0; i < h.size();) {
        if (h[i] != '<') {
            out += h[i++];
            continue;
        }
        auto close = h.find('>', i + 1);
        if (close == std::string_view::npos || close == i + 1) {
            out += h[i++];
            continue;
        }
        std::string_view tag = h.substr(i + 1, close - i - 1);
        bool br = false;
        if (at(tag, 0, "br")) {
            std::size_t j = skip_spaces(tag, 2);
            if (j < tag.size() && tag[j] == '/')
                ++j;
            br = j == tag.size();
        }
        out += br || (tag.size() == 3 && at(tag, 0, "/li")) ? '\n' : ' ';
        i = close + 1;
    }
    return html::unescape(out);
}

std::string _field(std::string_view text, const std::vector<std::string_view>& names)
{
    for (auto name : names) {
        for (std::size_t i = 0; i + name.size() <= text.size(); ++i) {
            if (!at(text, i, name))
                continue;
            std::size_t j = skip_spaces(text, i + name.size());
            if (j >= text.size() || text[j] != ':')
                continue;
            std::size_t start = skip_spaces(text, j + 1);
            std::size_t end = start;
            while (end < text.size() && !label_at(text, end))
                ++end;
            return trim(text.substr(start, end - start));
        }
    }
    return {};
}

std::optional<double> _scores(std::string_view text, const Rate& rate)
{
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    auto cut = [&](std::size_t end, std::size_t next) {
        pieces.push_back(text.substr(from, end - from));
        from = next;
    };
    static constexpr std::string_view ILI = "\xD0\xB8\xD0\xBB\xD0\xB8", ILI_UP = "\xD0\x98\xD0\x9B\xD0\x98";
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '/' || c == ',' || c == '|') {
            cut(i, i + 1);
            ++i;
        } else if (space_at(text, i)) {
            std::size_t j = skip_spaces(text, i);
            if (at(text, j, "or") && space_at(text, j + 2)) {
                std::size_t k = skip_spaces(text, j + 2);
                cut(i, k);
                i = k;
            } else {
                i = j;
            }
        } else if ((text.compare(i, ILI.size(), ILI) == 0 || text.compare(i, ILI_UP.size(), ILI_UP) == 0)
            && (i == 0 || !word_byte(text[i - 1])) && (i + ILI.size() >= text.size() || !word_byte(text[i + ILI.size()]))) {
            cut(i, i + ILI.size());
            i += ILI.size();
        } else {
            ++i;
        }
    }
    pieces.push_back(text.substr(from));
    double sum = 0;
    int count = 0;
    for (auto p : pieces)
        if (auto r = rate(p)) {
            sum += *r;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

ReqBlock parse_req(std::string_view h, const Rate& gpu_rate, const Rate& cpu_rate)
{
    std::string t = _clean(h);
    std::string g = _field(t, { "Graphics", "Video Card", "Video" });
    std::string p = _field(t, { "Processor", "CPU" });
    std::string m = _field(t, { "Memory" });
    ReqBlock b;
    b.gpu = _scores(g, gpu_rate);
    b.cpu = _scores(p, cpu_rate);
    b.ram = gigabytes(m, 8);
    b.vram = gigabytes(g, 4);
    b.gpu_txt = squeeze(g, 140);
    b.cpu_txt = squeeze(p, 140);
    return b;
}

std::string _norm(std::string_view name)
{
    std::string s = utf8::lower(name);
    static constexpr std::string_view MARKS[] = { "\xE2\x84\xA2", "\xC2\xAE", "\xC2\xA9", ":", "'", "\xE2\x80\x99", "-",
        "\xE2\x80\x93", "\xE2\x80\x94", ".", ",", "!" };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool mark = false;
        for (auto m : MARKS)
            if (s.compare(i, m.size(), m) == 0) {
                out += ' ';
                i += m.size();
                mark = true;
                break;
            }
        if (!mark)
            out += s[i++];
    }
    return squeeze(out, std::string::npos);
}

std::optional<std::vector<SearchItem>> parse_search(std::string_view body)
{
    auto j = nlohmann::ordered_json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    std::vector<SearchItem> out;
    auto items = j.find("items");
    if (items == j.end() || !items->is_array())
        return out;
    for (const auto& it : *items) {
        if (out.size() == 24)
            break;
        if (!it.is_object() || it.value("type", nlohmann::ordered_json()) != "app")
            continue;
        auto id = it.find("id");
        auto name = it.find("name");
        if (id == it.end() || !id->is_number_integer() || name == it.end() || !name->is_string())
            continue;
        out.push_back({ id->get<long long>(), name->get<std::string>() });
    }
    return out;
}

std::optional<Requirements> parse_details(std::string_view body, long long appid, const Rate& gpu_rate, const Rate& cpu_rate)
{
    auto j = nlohmann::ordered_json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    auto entry = j.find(std::to_string(appid));
    if (entry == j.end() || !entry->is_object())
        return std::nullopt;
    Requirements r;
    auto success = entry->find("success");
    if (success == entry->end() || *success != true)
        return r;
    auto data = entry->find("data");
    if (data == entry->end() || !data->is_object())
        return r;
    if (auto n = data->find("name"); n != data->end() && n->is_string())
        r.name = n->get<std::string>();
    auto pc = data->find("pc_requirements");
    // Without PC requirements the store sends an empty list instead of an object.
    if (pc == data->end() || !pc->is_object())
        return r;
    auto block = [&](const char* key) -> std::optional<ReqBlock> {
        auto h = pc->find(key);
        if (h == pc->end() || !h->is_string() || h->get_ref<const std::string&>().empty())
            return std::nullopt;
        return parse_req(h->get_ref<const std::string&>(), gpu_rate, cpu_rate);
    };
    r.rec = block("recommended");
    r.min = block("minimum");
    return r;
}

namespace {

nlohmann::ordered_json opt(const std::optional<double>& v)
{
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}

nlohmann::ordered_json block_json(const std::optional<ReqBlock>& b)
{
    if (!b)
        return nullptr;
    return { { "gpu", opt(b->gpu) }, { "cpu", opt(b->cpu) }, { "ram", b->ram }, { "vram", b->vram },
        { "gpu_txt", b->gpu_txt }, { "cpu_txt", b->cpu_txt } };
}

std::optional<ReqBlock> block_from(const nlohmann::ordered_json& j)
{
    if (!j.is_object())
        return std::nullopt;
    ReqBlock b;
    auto num = [&](const char* key) -> std::optional<double> {
        auto it = j.find(key);
        return it != j.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
    };
    b.gpu = num("gpu");
    b.cpu = num("cpu");
    b.ram = static_cast<int>(num("ram").value_or(8));
    b.vram = static_cast<int>(num("vram").value_or(4));
    if (auto it = j.find("gpu_txt"); it != j.end() && it->is_string())
        b.gpu_txt = it->get<std::string>();
    if (auto it = j.find("cpu_txt"); it != j.end() && it->is_string())
        b.cpu_txt = it->get<std::string>();
    return b;
}

} // namespace

nlohmann::ordered_json to_json(const Requirements& r)
{
    return { { "name", r.name ? nlohmann::ordered_json(*r.name) : nlohmann::ordered_json() }, { "rec", block_json(r.rec) },
        { "min", block_json(r.min) } };
}

std::optional<Requirements> requirements_from_json(const nlohmann::ordered_json& j)
{
    if (!j.is_object())
        return std::nullopt;
    Requirements r;
    if (auto n = j.find("name"); n != j.end() && n->is_string())
        r.name = n->get<std::string>();
    if (auto b = j.find("rec"); b != j.end())
        r.rec = block_from(*b);
    if (auto b = j.find("min"); b != j.end())
        r.min = block_from(*b);
    return r;
}

} // namespace vorlix::steam_store
