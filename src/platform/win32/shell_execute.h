// ShellExecuteW with COM on the calling thread, shell32 and ole32 loaded on first use (lazy.h).
#pragma once

#include <string>

namespace vorlix::platform::detail {

// True when the shell started the action. `verb` and `folder` may be null (the default verb,
// no working folder). False too when shell32 cannot be loaded.
bool shell_execute(const wchar_t* verb, const std::wstring& file, const wchar_t* folder);

} // namespace vorlix::platform::detail
