#include "server/tweaks/journal_json.h"

namespace vorlix::server {

namespace {

const char* kind_text(tweaks::JournalChange::Kind kind)
{
    switch (kind) {
    case tweaks::JournalChange::Kind::Tweak:
        return "tweak";
    case tweaks::JournalChange::Kind::GameProfile:
        return "game_profile";
    case tweaks::JournalChange::Kind::Value:
        return "value";
    }
    return "value";
}

} // namespace

nlohmann::ordered_json journal_json(const std::vector<tweaks::JournalChange>& changes)
{
    auto list = nlohmann::ordered_json::array();
    for (const auto& c : changes)
        list.push_back({ { "kind", kind_text(c.kind) }, { "id", c.id }, { "title", c.title },
            { "at", c.at ? nlohmann::ordered_json(c.at) : nlohmann::ordered_json() }, { "undo", c.undo } });
    return { { "changes", std::move(list) } };
}

} // namespace vorlix::server
