// Off Windows the shell opens nothing.
#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

class NoShell final : public Shell {
public:
    bool open(const std::string&) override { return false; }
};

} // namespace

Shell& system_shell()
{
    static NoShell shell;
    return shell;
}

} // namespace vorlix::platform::detail
