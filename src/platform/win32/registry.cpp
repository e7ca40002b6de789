// The Windows registry in the 64-bit view. Data comes back exactly as stored: strings
// unexpanded, and tolerant of values written without their terminating zero.
#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system_parts.h"
#include "platform/win32/text.h"

namespace vorlix::platform::detail {

namespace {

HKEY root_of(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return HKEY_CURRENT_USER;
    case Hive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Hive::ClassesRoot:
        break;
    }
    return HKEY_CLASSES_ROOT;
}

class Key {
public:
    Key() = default;
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

bool open_key(Key& key, Hive hive, std::string_view path, REGSAM access)
{
    return RegOpenKeyExW(root_of(hive), wide(path).c_str(), 0, access | KEY_WOW64_64KEY, key.out()) == ERROR_SUCCESS;
}

// The UTF-16 units in `bytes`, without a stray odd byte. Copied out rather than cast,
// because the data need not be aligned for wchar_t.
std::wstring units_of(const std::string& bytes)
{
    std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
    if (!units.empty())
        std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
    return units;
}

// A string value as C readers see it: up to its first zero, or all of it when the writer
// left the terminator out.
std::string text_of(const std::string& bytes)
{
    std::wstring units = units_of(bytes);
    size_t end = units.find(L'\0');
    if (end != std::wstring::npos)
        units.resize(end);
    return narrow(units);
}

// A multi-string: zero-separated texts ended by an empty one. A missing final terminator
// still yields the last text.
std::vector<std::string> list_of(const std::string& bytes)
{
    std::wstring units = units_of(bytes);
    std::vector<std::string> list;
    size_t start = 0;
    while (start < units.size()) {
        size_t end = units.find(L'\0', start);
        if (end == std::wstring::npos)
            end = units.size();
        if (end == start)
            break;
        list.push_back(narrow(std::wstring_view(units).substr(start, end - start)));
        start = end + 1;
    }
    return list;
}

std::uint64_t little_endian(const std::string& bytes, size_t count)
{
    std::uint64_t n = 0;
    for (size_t i = count; i-- > 0;)
        n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    return n;
}

RegData decode(DWORD type, std::string bytes)
{
    RegData data;
    switch (type) {
    case REG_DWORD:
        if (bytes.size() < 4)
            break;
        data.type = RegType::Dword;
        data.number = little_endian(bytes, 4);
        return data;
    case REG_QWORD:
        if (bytes.size() < 8)
            break;
        data.type = RegType::Qword;
        data.number = little_endian(bytes, 8);
        return data;
    case REG_SZ:
    case REG_EXPAND_SZ:
        data.type = type == REG_SZ ? RegType::Sz : RegType::ExpandSz;
        data.text = text_of(bytes);
        return data;
    case REG_MULTI_SZ:
        data.type = RegType::MultiSz;
        data.list = list_of(bytes);
        return data;
    case REG_BINARY:
        data.type = RegType::Binary;
        data.bytes = std::move(bytes);
        return data;
    default:
        break;
    }
    // Short numbers and every other type travel as their raw bytes.
    data.type = RegType::Other;
    data.bytes = std::move(bytes);
    return data;
}

std::string bytes_of(std::wstring_view units)
{
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
}

// The value's type and bytes as RegSetValueExW wants them; false for a type we never write.
bool encode(const RegData& data, DWORD& type, std::string& bytes)
{
    switch (data.type) {
    case RegType::Dword: {
        type = REG_DWORD;
        auto n = static_cast<std::uint32_t>(data.number);
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
        return true;
    }
    case RegType::Qword:
        type = REG_QWORD;
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>((data.number >> (8 * i)) & 0xFF);
        return true;
    case RegType::Sz:
    case RegType::ExpandSz: {
        type = data.type == RegType::Sz ? REG_SZ : REG_EXPAND_SZ;
        std::wstring units = wide(data.text);
        units += L'\0';
        bytes = bytes_of(units);
        return true;
    }
    case RegType::MultiSz: {
        type = REG_MULTI_SZ;
        std::wstring units;
        for (const auto& s : data.list) {
            units += wide(s);
            units += L'\0';
        }
        units += L'\0';
        bytes = bytes_of(units);
        return true;
    }
    case RegType::Binary:
        type = REG_BINARY;
        bytes = data.bytes;
        return true;
    case RegType::Other:
        break;
    }
    return false;
}

// Read handles of keys that exist, kept open. Under Wine every open and every close is a
// round trip to its server, and the snapshot reads the same few keys on every request. A handle
// keeps reading the key's current values for as long as the key lives; once the key is deleted,
// reads through it fail with ERROR_KEY_DELETED and the path is opened again, so a key deleted
// and made anew is read anew. Missing keys are never remembered: each read looks again.
class ReadHandles {
public:
    // The key at `path` opened for queries; null when it cannot be opened.
    std::shared_ptr<Key> get(Hive hive, std::string_view path)
    {
        {
            std::lock_guard guard(m_mutex);
            if (auto kept = find(hive, path))
                return kept;
        }
        auto key = std::make_shared<Key>();
        if (!open_key(*key, hive, path, KEY_QUERY_VALUE))
            return nullptr;
        std::lock_guard guard(m_mutex);
        // Another thread may have opened the same key meanwhile: one handle is kept per key.
        if (auto kept = find(hive, path))
            return kept;
        // Bounded: past the limit a key is opened and closed per read, as before.
        if (m_entries.size() < LIMIT)
            m_entries.push_back({ hive, std::string(path), key });
        return key;
    }

    // Forgets `key` (a key since deleted); a handle another thread still reads through stays
    // open until that read ends.
    void forget(const std::shared_ptr<Key>& key)
    {
        std::lock_guard guard(m_mutex);
        std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
    }

private:
    // Under m_mutex.
    std::shared_ptr<Key> find(Hive hive, std::string_view path) const
    {
        for (const auto& e : m_entries)
            if (e.hive == hive && e.path == path)
                return e.key;
        return nullptr;
    }

    static constexpr std::size_t LIMIT = 128;
    struct Entry {
        Hive hive;
        std::string path;
        std::shared_ptr<Key> key;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

ReadHandles& read_handles()
{
    static ReadHandles handles;
    return handles;
}

// The value's type and bytes as stored; nullopt when the key or value is missing or unreadable.
std::optional<RegRaw> query(Hive hive, std::string_view path, std::string_view name)
{
    std::wstring value_name = wide(name);
    std::string buffer(256, '\0');
    for (bool reopened = false;;) {
        auto key = read_handles().get(hive, path);
        if (!key)
            return std::nullopt;
        for (;;) {
            DWORD type = REG_NONE;
            DWORD size = static_cast<DWORD>(buffer.size());
            LSTATUS rc = RegQueryValueExW(key->get(), value_name.c_str(), nullptr, &type,
                reinterpret_cast<BYTE*>(buffer.data()), &size);
            if (rc == ERROR_MORE_DATA) {
                // The value may grow again before the next call; the loop copes with that.
                buffer.resize(size > buffer.size() ? size : buffer.size() * 2);
                continue;
            }
            if (rc == ERROR_KEY_DELETED && !reopened) {
                read_handles().forget(key);
                reopened = true;
                break;
            }
            if (rc != ERROR_SUCCESS)
                return std::nullopt;
            buffer.resize(size);
            return RegRaw { type, std::move(buffer) };
        }
    }
}

class Win32Registry final : public Registry {
public:
    std::optional<RegData> read(Hive hive, std::string_view path, std::string_view name) override
    {
        auto raw = query(hive, path, name);
        if (!raw)
            return std::nullopt;
        return decode(raw->type, std::move(raw->bytes));
    }

    Status write(Hive hive, std::string_view path, std::string_view name, const RegData& data) override
    {
        RegRaw raw;
        DWORD type = REG_NONE;
        if (!encode(data, type, raw.bytes))
            return fail("Этот тип значения реестра не записывается", ERROR_INVALID_PARAMETER);
        raw.type = type;
        return write_raw(hive, path, name, raw);
    }

    std::optional<RegRaw> read_odd(Hive hive, std::string_view path, std::string_view name) override
    {
        auto raw = query(hive, path, name);
        if (!raw)
            return std::nullopt;
        DWORD type = REG_NONE;
        std::string again;
        if (encode(decode(raw->type, raw->bytes), type, again) && type == raw->type && again == raw->bytes)
            return std::nullopt;
        return raw;
    }

    Status write_raw(Hive hive, std::string_view path, std::string_view name, const RegRaw& raw) override
    {
        Key key;
        LSTATUS rc = RegCreateKeyExW(root_of(hive), wide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_WRITE | KEY_WOW64_64KEY, nullptr, key.out(), nullptr);
        if (rc != ERROR_SUCCESS)
            return fail(system_message(static_cast<unsigned long>(rc)), rc);
        rc = RegSetValueExW(key.get(), wide(name).c_str(), 0, raw.type, reinterpret_cast<const BYTE*>(raw.bytes.data()),
            static_cast<DWORD>(raw.bytes.size()));
        if (rc != ERROR_SUCCESS)
            return fail(system_message(static_cast<unsigned long>(rc)), rc);
        return {};
    }

    void remove_value(Hive hive, std::string_view path, std::string_view name) override
    {
        Key key;
        if (open_key(key, hive, path, KEY_SET_VALUE))
            RegDeleteValueW(key.get(), wide(name).c_str());
    }

    std::vector<std::string> subkeys(Hive hive, std::string_view path) override
    {
        std::vector<std::string> names;
        Key key;
        if (!open_key(key, hive, path, KEY_ENUMERATE_SUB_KEYS))
            return names;
        // Key names are at most 255 characters.
        wchar_t buffer[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(key.get(), i, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(narrow(std::wstring_view(buffer, length)));
        }
        return names;
    }

    std::vector<std::string> value_names(Hive hive, std::string_view path) override
    {
        std::vector<std::string> names;
        Key key;
        if (!open_key(key, hive, path, KEY_QUERY_VALUE))
            return names;
        // Value names are at most 16383 characters.
        std::wstring buffer(16384, L'\0');
        for (DWORD i = 0;; ++i) {
            DWORD length = static_cast<DWORD>(buffer.size());
            if (RegEnumValueW(key.get(), i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(narrow(std::wstring_view(buffer.data(), length)));
        }
        return names;
    }
};

} // namespace

Registry& system_registry()
{
    static Win32Registry registry;
    return registry;
}

} // namespace vorlix::platform::detail
