// FIXME: interface stubs only; the bodies follow.
#include "core/gta_config.h"

namespace vorlix::gta_config {

std::string _documents() { return {}; }
std::vector<GtaFile> files() { return {}; }
bool running() { return false; }
const ValueSet& COMMON_OFF()
{
    static const ValueSet set;
    return set;
}
const std::vector<GtaPreset>& PRESETS()
{
    static const std::vector<GtaPreset> presets { { "fps", {} }, { "balance", {} }, { "quality", {} } };
    return presets;
}
int _vram_textures(double) { return 0; }
ValueSet preset(std::string_view, double) { return {}; }
const std::vector<Label>& LABELS()
{
    static const std::vector<Label> labels;
    return labels;
}
Result<ReadFile> read(const std::string&) { return ReadFile {}; }
std::vector<std::string> describe(std::string_view, double) { return {}; }
GtaStatus status(std::string_view, double) { return {}; }
GtaApply apply(std::string_view, double) { return { false, 0, {}, std::string(GTA_NOT_FOUND) }; }
GtaRestore restore() { return { false, 0, std::string(GTA_NO_COPY) }; }
std::string saved_copy(const std::string& path) { return path + ".vorlix-original.bak"; }

} // namespace vorlix::gta_config
