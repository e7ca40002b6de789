// The settings store (APP_DIR\settings.json), whose keys each belong to one feature. The
// program's state owns the one
// `Store` and passes it on. `update` is the only safe way to change a key: it holds the
// store's re-entrant settings lock across read, change and write.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/error.h"

namespace vorlix::settings {

std::string SETTINGS_FILE();

class Store {
public:
    explicit Store(std::string file = SETTINGS_FILE());
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& file() const { return m_file; }
    // The settings lock; features that read, change and write in several steps hold it.
    std::recursive_mutex& lock() { return m_lock; }

    // The settings object; {} when the file is missing, unreadable or not an object.
    nlohmann::ordered_json load() const;
    Status save(const nlohmann::ordered_json& settings);
    // Sets the given keys (others stay) under the lock and returns the new object.
    Result<nlohmann::ordered_json> update(const nlohmann::ordered_json& pairs);

private:
    const std::string m_file;
    std::recursive_mutex m_lock;
};

// ---- the keys the program reads, typed

// What the code reads of the settings, read once from the object `load` gave. A key of the
// wrong shape reads as absent, as it would for the feature that owns it.
struct View {
    // "calib": the benchmark's calibration factors, 1.0 each when absent.
    double calib_gpu = 1.0;
    double calib_cpu = 1.0;
    // "fps_fix": correction key -> the user's own multiplier; only non-zero numbers count.
    std::map<std::string, double, std::less<>> fps_fix;
};
View view(const nlohmann::ordered_json& settings);

} // namespace vorlix::settings
