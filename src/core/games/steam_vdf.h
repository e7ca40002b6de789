// The readers of Steam's own text files (the .vdf and .acf key-value format) and of the
// registry values that name steam.exe. They take outside text as it is and never throw, so
// they are fuzzed on their own (fuzz/vdf_fuzz.cpp); the steam unit builds on them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::steam {

// The value of the first `"key"<whitespace>"value"` pair in .vdf/.acf text, key compared
// ignoring case, with Steam's escapes (\" \\ \n \t) undone; nullopt when there is none.
std::optional<std::string> _kv(std::string_view text, std::string_view key);
// The values of several keys at once, each exactly as _kv(text, key) gives it, found in one
// pass over the text: values[i] for keys[i].
void _kvs(std::string_view text, std::span<const std::string_view> keys, std::span<std::optional<std::string>> values);
// The same pairs' values as they stand in the text, escapes not undone: _unescape(*raw[i]) is
// values[i] of _kvs. Nothing is copied, for a reader that needs only some values as text.
void _kv_spans(std::string_view text, std::span<const std::string_view> keys, std::span<std::optional<std::string_view>> raw);
// Steam's escapes (\" \\ \n \t) undone; any other backslash stays as it is.
std::string _unescape(std::string_view raw);
// Every library of a libraryfolders.vdf text, normalised, existing or not, in file order: the
// "path" values (key exact, lower case) and, from older Steam versions, numbered keys whose
// value is a path.
std::vector<std::string> _library_paths(std::string_view vdf);
// The folder of steam.exe in a registry value (SteamPath, InstallPath or the shell
// command), or the whole value when it names no steam.exe; not normalised.
std::string _root_candidate(std::string_view value);
// The whole number of a manifest field: 0 when the key is absent or its value empty,
// nullopt when the value is no whole number (blanks around and a sign are allowed).
std::optional<long long> _manifest_number(std::string_view text, std::string_view key);
// The same for a value already taken from the text.
std::optional<long long> _manifest_number(const std::optional<std::string>& value);
std::optional<long long> _manifest_number(std::optional<std::string_view> value);

} // namespace vorlix::steam
