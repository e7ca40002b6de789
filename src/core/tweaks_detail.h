// The power-plan helpers and the service setting that the catalogue is built from, apart
// from the unit's public interface; the tests check them on their own.
#pragma once

#include <string>
#include <vector>

#include "core/tweaks.h"

namespace vorlix::tweaks {

// The GUID of the active power scheme; POWER_BALANCED when powercfg names none.
std::string _active_scheme();
// Each switches the scheme and returns the command lines that undo it.
std::vector<std::string> _set_high_perf();
std::vector<std::string> _set_ultimate();
// The setting that disables a service: start type 4.
RegSetting svc_off(const std::string& name);

} // namespace vorlix::tweaks
