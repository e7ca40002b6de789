#include "core/base/registry.h"

#include <nlohmann/json.hpp>

#include "core/base/elevation.h"
#include "platform/platform.h"

namespace vorlix::system {

std::string_view hive_name(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return "HKCU";
    case Hive::LocalMachine:
        return "HKLM";
    case Hive::ClassesRoot:
        break;
    }
    return "HKCR";
}

std::optional<Hive> hive_named(std::string_view name)
{
    for (Hive h : { HKCU, HKLM, HKCR })
        if (name == hive_name(h))
            return h;
    return std::nullopt;
}

std::string_view kind_name(RegType kind)
{
    switch (kind) {
    case RegType::Dword:
        return "dword";
    case RegType::Qword:
        return "qword";
    default:
        return "sz";
    }
}

std::optional<RegType> kind_named(std::string_view name)
{
    for (RegType k : { RegType::Dword, RegType::Qword, RegType::Sz })
        if (name == kind_name(k))
            return k;
    return std::nullopt;
}

RegValue reg_value_of(const platform::RegData& data)
{
    switch (data.type) {
    case RegType::Dword:
    case RegType::Qword:
        return { true, data.number, data.type };
    case RegType::Sz:
    case RegType::ExpandSz:
        return { true, data.text, RegType::Sz };
    case RegType::MultiSz:
        return { true, data.list, RegType::Sz };
    case RegType::Binary:
    case RegType::Other:
        break;
    }
    return { true, Bytes { data.bytes }, RegType::Sz };
}

RegValue reg_read(Hive hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return {};
    auto data = platform::registry().read(hive, path, name);
    return data ? reg_value_of(*data) : RegValue {};
}

Status reg_write(Hive hive, std::string_view path, std::string_view name, const RegWriteValue& value, RegType kind)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    platform::RegData data;
    if (kind == RegType::Dword || kind == RegType::Qword) {
        auto n = std::get_if<std::uint64_t>(&value);
        if (!n)
            return fail("Значение " + std::string(name) + " должно быть числом");
        if (kind == RegType::Dword && *n > 0xFFFFFFFFull)
            return fail("Значение " + std::string(name) + " не помещается в DWORD");
        data = kind == RegType::Dword ? platform::RegData::dword(static_cast<std::uint32_t>(*n)) : platform::RegData::qword(*n);
    } else if (kind == RegType::Sz) {
        auto s = std::get_if<std::string>(&value);
        if (!s)
            return fail("Значение " + std::string(name) + " должно быть текстом");
        data = platform::RegData::sz(*s);
    } else {
        return fail("Неизвестный тип значения реестра для " + std::string(name));
    }
    return platform::registry().write(hive, path, name, data);
}

void reg_delete(Hive hive, std::string_view path, std::string_view name)
{
    if (IS_WINDOWS())
        platform::registry().remove_value(hive, path, name);
}

std::vector<std::string> reg_subkeys(Hive hive, std::string_view path)
{
    if (!IS_WINDOWS())
        return {};
    return platform::registry().subkeys(hive, path);
}

std::optional<platform::RegData> reg_read_data(Hive hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return std::nullopt;
    return platform::registry().read(hive, path, name);
}

Status reg_write_data(Hive hive, std::string_view path, std::string_view name, const platform::RegData& data)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    return platform::registry().write(hive, path, name, data);
}

std::optional<platform::RegRaw> reg_read_odd(Hive hive, std::string_view path, std::string_view name)
{
    if (!IS_WINDOWS())
        return std::nullopt;
    return platform::registry().read_odd(hive, path, name);
}

Status reg_write_raw(Hive hive, std::string_view path, std::string_view name, const platform::RegRaw& raw)
{
    if (!IS_WINDOWS())
        return fail("Реестр доступен только в Windows");
    return platform::registry().write_raw(hive, path, name, raw);
}

nlohmann::ordered_json reg_value_json(const RegPayload& value)
{
    struct Visitor {
        nlohmann::ordered_json operator()(std::monostate) const { return nullptr; }
        nlohmann::ordered_json operator()(std::uint64_t n) const { return n; }
        nlohmann::ordered_json operator()(const std::string& s) const { return s; }
        nlohmann::ordered_json operator()(const std::vector<std::string>& l) const { return l; }
        nlohmann::ordered_json operator()(const Bytes& b) const
        {
            auto out = nlohmann::ordered_json::array();
            for (unsigned char c : b.data)
                out.push_back(static_cast<int>(c));
            return out;
        }
    };
    return std::visit(Visitor {}, value);
}

} // namespace vorlix::system
