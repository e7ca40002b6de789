// Data protection for secrets the program keeps on disk (the sign-in session): Windows'
// per-user data protection (CryptProtectData), and a file that only its owner can read.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vorlix::platform {

// Whether `protect` really protects: true on Windows. Off Windows: false.
bool protects_data();

// Protects `bytes` for the current Windows user: only that user, on this PC, can turn the
// result back. No description, no extra entropy, no prompt. A refusal is the Error "DPAPI".
// Off Windows: the bytes unchanged.
Result<std::string> protect(std::string_view bytes);
// The reverse of `protect`; bytes that are not the current user's protected data are the
// Error "DPAPI". Off Windows: the bytes unchanged.
Result<std::string> unprotect(std::string_view bytes);

// Replaces the file `path` whole with `bytes` (a temporary file beside it, flushed, then one
// atomic rename), so a reader sees either the old or the new content. Off Windows the file
// is created with mode 0600 (readable and writable by its owner only) before any byte is
// written; on Windows it takes the data folder's permissions, which are the user's.
Status write_private(const std::string& path, std::string_view bytes);

} // namespace vorlix::platform
