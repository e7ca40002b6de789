// The registry as the units use it: always the 64-bit view, values as (exists, value, kind),
// and the exact-type reads and writes that the change journal needs to put a value back.
// Off Windows every read finds nothing and every write fails; only writes report failures.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace vorlix::system {

// Hives and value kinds travel as the platform's enums; only the journal and the replies
// spell them as text ("HKCU", "dword").
using platform::Hive;
using platform::RegType;
inline constexpr Hive HKCU = Hive::CurrentUser;
inline constexpr Hive HKLM = Hive::LocalMachine;
inline constexpr Hive HKCR = Hive::ClassesRoot;

// "HKCU", "HKLM", "HKCR".
std::string_view hive_name(Hive hive);
std::optional<Hive> hive_named(std::string_view name);
// "dword", "qword", "sz" (every other type is reported as "sz").
std::string_view kind_name(RegType kind);
// Only the three kinds that callers pass: "dword", "qword", "sz".
std::optional<RegType> kind_named(std::string_view name);

// Registry values as (exists, value, kind). value: null, an integer (dword, qword), a text
// (sz, and expandable strings unexpanded), a list of texts (multi-strings) or raw bytes.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};
using RegPayload = std::variant<std::monostate, std::uint64_t, std::string, std::vector<std::string>, Bytes>;
struct RegValue {
    bool exists = false;
    RegPayload value;
    std::optional<RegType> kind;  // Dword, Qword or Sz (any other type); nullopt when missing
    bool operator==(const RegValue&) const = default;
};
// What reg_write accepts: an integer for Dword/Qword, a text for Sz.
using RegWriteValue = std::variant<std::uint64_t, std::string>;

// What reg_read reports for data of any type.
RegValue reg_value_of(const platform::RegData& data);
RegValue reg_read(Hive hive, std::string_view path, std::string_view name);
// `kind` is Dword, Qword or Sz.
Status reg_write(Hive hive, std::string_view path, std::string_view name, const RegWriteValue& value,
    RegType kind = RegType::Dword);
void reg_delete(Hive hive, std::string_view path, std::string_view name);
std::vector<std::string> reg_subkeys(Hive hive, std::string_view path);

// The value with its exact registry type, for the journal, which must put back a value of
// another type than DWORD, QWORD or string exactly as it was. Off Windows: nullopt / failure.
std::optional<platform::RegData> reg_read_data(Hive hive, std::string_view path, std::string_view name);
Status reg_write_data(Hive hive, std::string_view path, std::string_view name, const platform::RegData& data);
// The exact type and bytes of a value that reg_read_data cannot give back exactly (see
// platform::Registry::read_odd); nullopt for plain and missing values and off Windows.
std::optional<platform::RegRaw> reg_read_odd(Hive hive, std::string_view path, std::string_view name);
Status reg_write_raw(Hive hive, std::string_view path, std::string_view name, const platform::RegRaw& raw);

// The value as JSON (null, number, text, list of texts, or a list of byte values).
nlohmann::ordered_json reg_value_json(const RegPayload& value);

} // namespace vorlix::system
