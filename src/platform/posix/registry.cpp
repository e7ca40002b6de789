// Off Windows there is no registry: reads find nothing and writes fail.
#include "platform/system_parts.h"

namespace vorlix::platform::detail {

namespace {

class NoRegistry final : public Registry {
public:
    std::optional<RegData> read(Hive, std::string_view, std::string_view) override { return std::nullopt; }
    Status write(Hive, std::string_view, std::string_view, const RegData&) override
    {
        return fail("Реестр доступен только в Windows");
    }
    std::optional<RegRaw> read_odd(Hive, std::string_view, std::string_view) override { return std::nullopt; }
    Status write_raw(Hive, std::string_view, std::string_view, const RegRaw&) override
    {
        return fail("Реестр доступен только в Windows");
    }
    void remove_value(Hive, std::string_view, std::string_view) override { }
    std::vector<std::string> subkeys(Hive, std::string_view) override { return {}; }
    std::vector<std::string> value_names(Hive, std::string_view) override { return {}; }
};

} // namespace

Registry& system_registry()
{
    static NoRegistry registry;
    return registry;
}

} // namespace vorlix::platform::detail
