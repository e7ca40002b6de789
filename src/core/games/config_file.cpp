#include "core/games/config_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace vorlix::config_file {

namespace {

void drop(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(utf8::to_path(path), ec);
}

// Renames the staged temporary file over `target`; the temporary file goes on any failure,
// and the target is then untouched.
Status land(const std::string& tmp, const std::string& target, const std::string& what, const Status& staged)
{
    if (!staged) {
        drop(tmp);
        return fail(what + ": " + staged.error().message + " — файл не изменён", staged.error().code);
    }
    if (auto r = platform::files().replace(tmp, target); !r) {
        drop(tmp);
        return fail("Не удалось заменить " + target + ": " + r.error().message + " — файл не изменён", r.error().code);
    }
    return {};
}

} // namespace

std::string temp_of(const std::string& path)
{
    return path + ".vorlix-tmp";
}

Result<std::string> read_bytes(const std::string& path)
{
    std::ifstream in(utf8::to_path(path), std::ios::binary);
    if (!in)
        return fail("Не удалось открыть файл " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return fail("Не удалось прочитать файл " + path);
    return ss.str();
}

Status write_atomic(const std::string& path, std::string_view bytes)
{
    std::string tmp = temp_of(path);
    return land(tmp, path, "Не удалось записать " + tmp, platform::files().write_durable(tmp, bytes));
}

Status copy_atomic(const std::string& from, const std::string& to, const std::string& temp_for)
{
    std::string tmp = temp_of(temp_for);
    return land(tmp, to, "Не удалось скопировать " + from, platform::files().copy_file(from, tmp));
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(utf8::to_path(path), ec);
}

std::unique_lock<std::mutex> write_lock()
{
    static std::mutex writes;
    return std::unique_lock<std::mutex>(writes);
}

} // namespace vorlix::config_file
