// The Windows registry, always in the 64-bit view so that a 32-bit build sees native keys.
// Values travel as RegData in the program's own types; the mapping from REG_* lives in
// win32/registry.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace vorlix::platform {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

enum class RegType { Dword, Qword, Sz, ExpandSz, MultiSz, Binary, Other };

struct RegData {
    RegType type = RegType::Sz;
    std::uint64_t number = 0;       // Dword, Qword
    std::string text;               // Sz, ExpandSz (unexpanded), UTF-8
    std::vector<std::string> list;  // MultiSz
    std::string bytes;              // Binary and Other: the raw data

    static RegData dword(std::uint32_t v) { return { RegType::Dword, v, {}, {}, {} }; }
    static RegData qword(std::uint64_t v) { return { RegType::Qword, v, {}, {}, {} }; }
    static RegData sz(std::string v) { return { RegType::Sz, 0, std::move(v), {}, {} }; }
    static RegData binary(std::string v) { return { RegType::Binary, 0, {}, {}, std::move(v) }; }
    bool operator==(const RegData&) const = default;
};

// A value exactly as stored: the registry's own type number (0 REG_NONE ... 11 REG_QWORD,
// the numbers of the .reg file format) and its bytes.
struct RegRaw {
    std::uint32_t type = 0;
    std::string bytes;
    bool operator==(const RegRaw&) const = default;
};

class Registry {
public:
    virtual ~Registry() = default;

    // The value, or nullopt when the key or value is missing or cannot be read.
    // Off Windows: nullopt.
    virtual std::optional<RegData> read(Hive, std::string_view path, std::string_view name) = 0;
    // Creates the key with missing parents and sets the value (Dword, Qword, Sz, ExpandSz,
    // MultiSz or Binary). Off Windows: fails with "Реестр доступен только в Windows".
    virtual Status write(Hive, std::string_view path, std::string_view name, const RegData&) = 0;
    // The stored type and bytes of a value that `read` cannot give back exactly, that is when
    // writing read()'s data would store another type or other bytes: REG_NONE and the other
    // rare types, a DWORD or QWORD of another size, a string with an embedded zero or
    // without its terminator, a multi-string with an empty element. nullopt for a plain
    // value and for a missing one. Off Windows: nullopt.
    virtual std::optional<RegRaw> read_odd(Hive, std::string_view path, std::string_view name) = 0;
    // Stores exactly this type and these bytes, creating the key with missing parents.
    // Off Windows: fails with "Реестр доступен только в Windows".
    virtual Status write_raw(Hive, std::string_view path, std::string_view name, const RegRaw&) = 0;
    // Deletes one value; every failure is ignored. Off Windows: nothing.
    virtual void remove_value(Hive, std::string_view path, std::string_view name) = 0;
    // Subkey names in enumeration order; empty when the key cannot be opened. Off Windows: empty.
    virtual std::vector<std::string> subkeys(Hive, std::string_view path) = 0;
    // Value names in enumeration order; empty when the key cannot be opened. Off Windows: empty.
    virtual std::vector<std::string> value_names(Hive, std::string_view path) = 0;
};

} // namespace vorlix::platform
