// The hardware id the assistant's quota is counted by: 40 hexadecimal digits of a hash over
// the PC's machine GUID, board serial and processor id, so it names the PC without telling
// anything about it. Kept in memory for the run and in settings.json under "hwid".
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::settings {
class Store;
}

namespace vorlix::hwid {

// Fixed once ids have been issued: changing it changes every PC's id.
inline constexpr const char* TAG = "VRLX";

// The id of this PC, computed on the first `get` and kept from then on. The state holds the
// program's one, so the id is computed once per run.
class Id {
public:
    explicit Id(settings::Store& settings)
        : m_settings(settings)
    {
    }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;

    std::string get();

private:
    settings::Store& m_settings;
    std::mutex m_lock;
    std::optional<std::string> m_kept;
};

// Computes it afresh from the system and the stored value, and stores it when it changed.
std::string compute(settings::Store& settings);

// The id made of these parts (in order), as `compute` makes it.
std::string from_parts(const std::vector<std::string>& parts);

} // namespace vorlix::hwid
