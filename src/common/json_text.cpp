#include "common/json_text.h"

#include <nlohmann/json.hpp>

#include "platform/utf8.h"

namespace vorlix::json_text {

namespace {

void write_string(std::string& out, std::string_view raw)
{
    std::string s = utf8::valid(raw) ? std::string(raw) : utf8::replace_invalid(raw);
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                static const char* HEX = "0123456789abcdef";
                out += "\\u00";
                out += HEX[c >> 4];
                out += HEX[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

struct Writer {
    std::string out;
    int indent;
    std::string_view newline;

    void line_break(int depth)
    {
        out += newline;
        out.append(static_cast<size_t>(indent * depth), ' ');
    }

    void write(const nlohmann::ordered_json& v, int depth)
    {
        switch (v.type()) {
        case nlohmann::json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first)
                    out += indent < 0 ? ", " : ",";
                first = false;
                if (indent >= 0)
                    line_break(depth + 1);
                write_string(out, it.key());
                out += ": ";
                write(it.value(), depth + 1);
            }
            if (indent >= 0)
                line_break(depth);
            out += '}';
            return;
        }
        case nlohmann::json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first)
                    out += indent < 0 ? ", " : ",";
                first = false;
                if (indent >= 0)
                    line_break(depth + 1);
                write(e, depth + 1);
            }
            if (indent >= 0)
                line_break(depth);
            out += ']';
            return;
        }
        case nlohmann::json::value_t::string:
            write_string(out, v.get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::binary:
            out += "null";
            return;
        default:
            out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
};

} // namespace

std::string dump(const nlohmann::ordered_json& value, int indent, std::string_view newline)
{
    Writer w { {}, indent, newline };
    w.write(value, 0);
    return std::move(w.out);
}

nlohmann::ordered_json parse(std::string_view text)
{
    return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace vorlix::json_text
