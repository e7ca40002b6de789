// A downloaded file held open while it is checked and used: opened for reading with no write
// or delete sharing, so that between its digest check and the start of the program it holds
// nobody can change, replace or remove it; its SHA-256 is computed through that same handle.
#pragma once

#include <memory>
#include <string>

#include "platform/error.h"

namespace vorlix::platform {

struct HeldFile {
    virtual ~HeldFile() = default; // lets the file go
    std::string sha256;            // of the content read through the handle, lower-case hex
    long long length = 0;          // bytes read
};

// Off Windows: an open descriptor (POSIX has no sharing modes, so others are not stopped);
// the digest through OpenSSL.
Result<std::unique_ptr<HeldFile>> hold_file(const std::string& path);

} // namespace vorlix::platform
