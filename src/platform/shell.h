// The shell: opening files, folders and addresses with their default handlers.
#pragma once

#include <string>

namespace vorlix::platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens `target` (a path or an address) with its default handler, as ShellExecuteW with
    // the default verb does. True when the shell accepted it. Off Windows: false.
    virtual bool open(const std::string& target) = 0;
};

} // namespace vorlix::platform
