#include "core/base/html_text.h"

#include <utility>

#include "platform/utf8.h"

namespace vorlix::html {

namespace {

struct Named {
    std::string_view name;
    unsigned long cp;
};
// The references the store's and the news services' texts use; a semicolon is required.
constexpr Named NAMED[] = {
    { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }, { "nbsp", 0xA0 },
    { "reg", 0xAE }, { "trade", 0x2122 }, { "copy", 0xA9 }, { "mdash", 0x2014 }, { "ndash", 0x2013 },
    { "hellip", 0x2026 }, { "laquo", 0xAB }, { "raquo", 0xBB }, { "lsquo", 0x2018 }, { "rsquo", 0x2019 },
    { "ldquo", 0x201C }, { "rdquo", 0x201D }, { "bull", 0x2022 }, { "deg", 0xB0 }, { "times", 0xD7 },
    { "middot", 0xB7 }, { "shy", 0xAD }, { "euro", 0x20AC }, { "thinsp", 0x2009 },
    { "ensp", 0x2002 }, { "emsp", 0x2003 }, { "sup2", 0xB2 }, { "frac12", 0xBD }, { "plusmn", 0xB1 },
};

} // namespace

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        auto semi = text.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += c;
            ++i;
            continue;
        }
        std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (!ref.empty() && ref[0] == '#') {
            bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            std::string_view digits = ref.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            bool ok = !digits.empty() && digits.size() <= 8;
            for (char d : digits) {
                int v = d >= '0' && d <= '9' ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
                if (v < 0) {
                    ok = false;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            if (ok) {
                utf8::append(out, (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp == 0 ? U'\uFFFD' : static_cast<char32_t>(cp));
                done = true;
            }
        } else {
            for (const auto& n : NAMED)
                if (n.name == ref) {
                    utf8::append(out, static_cast<char32_t>(n.cp));
                    done = true;
                    break;
                }
        }
        if (done) {
            i = semi + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace vorlix::html
