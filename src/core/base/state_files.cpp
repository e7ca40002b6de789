#include "core/base/state_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/json_text.h"
#include "platform/localtime.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace vorlix::system {

Status write_json(const std::string& path, const nlohmann::ordered_json& data, int indent)
{
    fs::path target = utf8::to_path(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return fail("Не удалось создать папку " + utf8::from_path(target.parent_path()) + ": " + ec.message(),
                ec.value());
    }
    auto& host = platform::host();
    std::string tmp = path + "." + std::to_string(host.process_id()) + "." + std::to_string(host.thread_id()) + ".tmp";
    std::string text = json_text::dump(data, indent, "\r\n");

    if (auto written = platform::files().write_durable(tmp, text); !written)
        return fail("Не удалось записать файл " + path + ": " + written.error().message, written.error().code);
    if (auto replaced = platform::files().replace(tmp, path); !replaced) {
        fs::remove(utf8::to_path(tmp), ec);
        return fail("Не удалось заменить файл " + path + ": " + replaced.error().message, replaced.error().code);
    }
    return {};
}

namespace {

// How deep arrays and objects nest, strings skipped. The parser itself does not recurse, but
// writing such a value back and destroying it do, so a file nested past any the program
// writes is damaged rather than a stack overflow later.
int nesting_depth(std::string_view text)
{
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

enum class Aside { Keep, Leave };

JsonFileState read_json_file(const std::string& path, nlohmann::ordered_json& out, JsonShape shape,
    std::chrono::milliseconds patience, Aside aside)
{
    fs::path file = utf8::to_path(path);
    std::error_code ec;
    if (!fs::exists(file, ec))
        return JsonFileState::Missing;
    auto give_up = std::chrono::steady_clock::now() + patience;
    bool held_data = true;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::uintmax_t size = fs::file_size(file, ec);
        if (!ec && size > STATE_FILE_LIMIT)
            break; // no state file grows this large: damaged, and not worth the memory
        std::ifstream in(file, std::ios::binary);
        std::ostringstream ss;
        if (in)
            ss << in.rdbuf();
        if (in && !in.bad()) {
            std::string text = ss.str();
            held_data = text.find_first_not_of(" \t\r\n") != std::string::npos;
            if (nesting_depth(text) <= STATE_FILE_DEPTH) {
                auto parsed = json_text::parse(text);
                bool right = shape == JsonShape::Object ? parsed.is_object() : parsed.is_array();
                if (!parsed.is_discarded() && right) {
                    out = std::move(parsed);
                    return JsonFileState::Ok;
                }
            }
            break; // opened and read, yet not what was written: damaged, not busy
        }
        if (std::chrono::steady_clock::now() >= give_up)
            return JsonFileState::Unreadable;
    }
    if (aside == Aside::Leave || !held_data)
        return JsonFileState::Damaged;
    return keep_aside(path) ? JsonFileState::Damaged : JsonFileState::Unreadable;
}

} // namespace

Status keep_aside(const std::string& path)
{
    // Moved, not copied: the original name is then free for the next save, and a file read
    // at every start is not copied again at every start.
    std::error_code ec;
    std::string stem = path + ".damaged-" + platform::local_time("%Y%m%d-%H%M%S");
    std::string target = stem;
    for (int n = 2; fs::exists(utf8::to_path(target), ec) && n < 100; ++n)
        target = stem + "-" + std::to_string(n);
    return platform::files().replace(path, target);
}

JsonFileState read_state_file(const std::string& path, nlohmann::ordered_json& out, JsonShape shape,
    std::chrono::milliseconds patience)
{
    return read_json_file(path, out, shape, patience, Aside::Keep);
}

JsonFileState read_json_object(const std::string& path, nlohmann::ordered_json& out, std::chrono::milliseconds patience)
{
    return read_json_file(path, out, JsonShape::Object, patience, Aside::Leave);
}

} // namespace vorlix::system
