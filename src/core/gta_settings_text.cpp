// FIXME: interface stubs only; the bodies follow.
#include "core/gta_settings_text.h"

namespace vorlix::gta_config {

std::string _fmt(std::string_view, const Value&) { return {}; }
std::optional<std::pair<std::size_t, std::size_t>> _graphics_span(std::string_view) { return std::nullopt; }
std::vector<Element> _elements(std::string_view) { return {}; }
std::map<std::string, std::string> _graphics_values(std::string_view) { return {}; }
int _diff(std::string_view, const ValueSet&) { return 0; }
std::optional<Rewritten> rewrite_graphics(std::string_view, const ValueSet&) { return std::nullopt; }

} // namespace vorlix::gta_config
