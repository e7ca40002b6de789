// The power-plan helpers and the service setting that the catalogue is built from, apart
// from the unit's public interface; the tests check them on their own.
#pragma once

#include <string>
#include <vector>

#include "core/tweaks/tweaks.h"

namespace vorlix::tweaks {

// The GUID of the active power scheme; POWER_BALANCED when powercfg names none.
std::string _active_scheme();
// Each switches the scheme after journalling (and committing) the command lines that undo
// it under `id`.
Status _set_high_perf(system::Backup& journal, const std::string& id);
Status _set_ultimate(system::Backup& journal, const std::string& id);
// The setting that disables a service: start type 4.
RegSetting svc_off(const std::string& name);

} // namespace vorlix::tweaks
