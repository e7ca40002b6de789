// The vendor of a graphics adapter by its name: "nvidia", "amd", "intel" or "".
#pragma once

#include <string>
#include <string_view>

namespace vorlix::gpu_vendor {

std::string vendor(std::string_view name);

} // namespace vorlix::gpu_vendor
