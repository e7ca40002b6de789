#include "core/base/settings.h"

#include <nlohmann/json.hpp>

#include "core/base/data_folder.h"
#include "core/base/state_files.h"

using nlohmann::ordered_json;

namespace vorlix::settings {

std::string SETTINGS_FILE()
{
    return system::join(system::APP_DIR(), "settings.json");
}

Store::Store(std::string file)
    : m_file(std::move(file))
{
}

ordered_json Store::load() const
{
    ordered_json s;
    if (system::read_state_file(m_file, s) != system::JsonFileState::Ok)
        return ordered_json::object();
    return s;
}

Status Store::save(const ordered_json& settings)
{
    std::lock_guard guard(m_lock);
    return system::write_json(m_file, settings, 2);
}

Result<ordered_json> Store::update(const ordered_json& pairs)
{
    std::lock_guard guard(m_lock);
    // A damaged file has been moved aside by the read; one that cannot be read now would
    // lose every other key if it were replaced.
    ordered_json s = ordered_json::object();
    auto state = system::read_state_file(m_file, s);
    if (state == system::JsonFileState::Unreadable)
        return std::unexpected(Error { "Не удалось прочитать настройки: файл settings.json занят другой программой", 0 });
    if (state != system::JsonFileState::Ok)
        s = ordered_json::object();
    if (pairs.is_object())
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            s[it.key()] = it.value();
    if (auto saved = save(s); !saved)
        return std::unexpected(saved.error());
    return s;
}

View view(const nlohmann::ordered_json& settings)
{
    View v;
    if (!settings.is_object())
        return v;
    auto number = [](const nlohmann::ordered_json& obj, const char* key, double def) {
        auto it = obj.find(key);
        return it != obj.end() && it->is_number() ? it->get<double>() : def;
    };
    if (auto c = settings.find("calib"); c != settings.end() && c->is_object()) {
        v.calib_gpu = number(*c, "gpu", 1.0);
        v.calib_cpu = number(*c, "cpu", 1.0);
    }
    if (auto f = settings.find("fps_fix"); f != settings.end() && f->is_object())
        for (auto it = f->begin(); it != f->end(); ++it)
            if (it->is_number() && it->get<double>() != 0)
                v.fps_fix.emplace(it.key(), it->get<double>());
    return v;
}

} // namespace vorlix::settings
