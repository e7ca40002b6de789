// The hardware id the assistant's quota is counted by: 40 hexadecimal digits of a hash over
// the PC's machine GUID, board serial and processor id, so it names the PC without telling
// anything about it. Kept in memory for the process and in settings.json under "hwid".
#pragma once

#include <string>
#include <vector>

namespace vorlix::settings {
class Store;
}

namespace vorlix::hwid {

// Fixed once ids have been issued: changing it changes every PC's id.
inline constexpr const char* TAG = "VRLX";

// The id of this PC, computed on the first call of the process.
std::string get(settings::Store& settings);

// Computes it afresh from the system and the stored value, and stores it when it changed.
std::string compute(settings::Store& settings);

// The id made of these parts (in order), as `compute` makes it.
std::string from_parts(const std::vector<std::string>& parts);

} // namespace vorlix::hwid
