#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/win32/text.h"

namespace vorlix::platform {

namespace {

bool usable(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// A program without a console of its own borrows its parent's, so that "--no-watch"
// started from a command prompt prints there and reads Enter from there.
void ensure_console()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (usable(GetStdHandle(STD_OUTPUT_HANDLE)) && usable(GetStdHandle(STD_INPUT_HANDLE)))
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!usable(GetStdHandle(STD_OUTPUT_HANDLE))) {
        HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
    }
    if (!usable(GetStdHandle(STD_INPUT_HANDLE))) {
        HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_EXISTING, 0, nullptr);
        SetStdHandle(STD_INPUT_HANDLE, in);
    }
}

// msvcrt's own split of the command line (the arrays are the runtime's; not to be freed).
struct StartupInfo {
    int newmode;
};
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int wildcards, StartupInfo* info);

} // namespace

std::vector<std::string> arguments(int, char**)
{
    // The C runtime's wide arguments, split by the same rules as CommandLineToArgvW for every
    // command line the program writes (process.cpp quotes for both); CommandLineToArgvW itself
    // would load shell32, and with it user32 and gdi32, at every start.
    std::vector<std::string> out;
    int count = 0;
    wchar_t** argv = nullptr;
    wchar_t** env = nullptr;
    StartupInfo info { 0 };
    if (__wgetmainargs(&count, &argv, &env, 0, &info) != 0 || !argv)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(detail::narrow(argv[i]));
    return out;
}

void write_stdout(const std::string& text)
{
    ensure_console();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!usable(out))
        return;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        // A real console takes UTF-16, whatever its code page.
        std::wstring w = detail::wide(text);
        DWORD written = 0;
        WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void read_stdin_line()
{
    ensure_console();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!usable(in))
        return;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    }
}

} // namespace vorlix::platform
