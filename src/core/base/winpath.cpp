#include "core/base/winpath.h"

#include <vector>

#include "platform/utf8.h"

namespace vorlix::winpath {

std::string norm(std::string_view path)
{
    std::string p(path);
    for (char& c : p)
        if (c == '/')
            c = '\\';
    std::string prefix;
    size_t start = 0;
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        prefix = p.substr(0, 2);
        start = 2;
    } else if (p.rfind("\\\\", 0) == 0) {
        prefix = "\\\\";  // a network path keeps its leading pair
        start = 2;
    }
    bool rooted = start < p.size() && p[start] == '\\';
    std::vector<std::string> parts;
    size_t i = start;
    while (i <= p.size()) {
        size_t j = p.find('\\', i);
        if (j == std::string::npos)
            j = p.size();
        std::string seg = p.substr(i, j - i);
        if (seg.empty() || seg == ".") {
        } else if (seg == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted && prefix.empty())
                parts.push_back(seg);
        } else {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out = prefix;
    if (rooted && prefix != "\\\\")
        out += '\\';
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            out += '\\';
        out += parts[k];
    }
    if (out.empty() && !path.empty())
        return ".";
    return out;
}

std::string key(std::string_view path)
{
    return utf8::lower(norm(path));
}

bool same(std::string_view a, std::string_view b)
{
    return key(a) == key(b);
}

std::string join(std::string_view a, std::string_view b)
{
    std::string out;
    out.reserve(a.size() + 1 + b.size());
    out = a;
    while (!out.empty() && (out.back() == '\\' || out.back() == '/'))
        out.pop_back();
    out += '\\';
    size_t skip = 0;
    while (skip < b.size() && (b[skip] == '\\' || b[skip] == '/'))
        ++skip;
    out += b.substr(skip);
    return out;
}

std::string last_segment(std::string_view path)
{
    std::string p(path);
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

std::string parent(std::string_view path)
{
    std::string p = norm(path);
    size_t cut = p.rfind('\\');
    if (cut == std::string::npos)
        return "";
    if (cut == 2 && p[1] == ':')
        return p.substr(0, 3);
    return p.substr(0, cut);
}

} // namespace vorlix::winpath
