// The per-user data folder (APP_DIR) where every state file lives, fixed on first use, and
// the one-time copy of the older data folder into it. Paths are UTF-8 text joined with
// `join`; nothing here creates the folder.
#pragma once

#include <string>
#include <string_view>

namespace vorlix::system {

// %APPDATA%\Vorlix (or <home>\Vorlix when APPDATA is unset). Fixed on first use, which also
// migrates the older data folder once. The folder itself is not created here.
const std::string& APP_DIR();
std::string BACKUP_FILE();

// Copies the older data folder `<base>\Brannik` to `<base>\Vorlix` when only the older one
// exists: whole tree, times and attributes, every entry named "window" skipped at any depth,
// failures ignored. Returns the new folder's path.
std::string migrate_data_folder(const std::string& base);

// Joins path segments with the native separator.
std::string join(std::string_view a, std::string_view b);

} // namespace vorlix::system
