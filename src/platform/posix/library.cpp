#include "platform/library.h"

namespace vorlix::platform {

void* library_symbol(const std::string&, const std::string&)
{
    return nullptr;
}

} // namespace vorlix::platform
