// What the update sources send, read into the update information: the JSON manifest, the
// release API's latest release, versions and change logs. Pure text work on outside input,
// fuzzed (fuzz/update_text_fuzz.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::updater {

struct UpdateInfo {
    std::string current;
    std::string latest;
    bool configured = true;
    bool available = false;
    std::string notes;
    std::string url;
    long long size = 0;
    std::string sha256; // lower case, "" when none
    bool can_install = false;
    std::optional<std::string> error; // a failed check
};

// The first three runs of digits as numbers; {0} when there is none.
std::vector<long long> _ver(std::string_view text);
// Element by element; a list that is a prefix of another is the smaller.
bool newer(std::string_view version, std::string_view than);
// The change log's sections for versions newer than `installed`, one empty line apart; the
// whole log trimmed when none is.
std::string notes_since(std::string_view log, std::string_view installed);

// nullopt when the answer is no JSON object (the text says why in `why`).
std::optional<UpdateInfo> parse_manifest(std::string_view body, const std::string& current, std::string& why);
std::optional<UpdateInfo> parse_release(std::string_view body, const std::string& current, std::string& why);

} // namespace vorlix::updater
