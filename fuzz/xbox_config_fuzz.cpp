// libFuzzer target for the reader of the Xbox app's MicrosoftGame.config (attributes, XML
// character references, the package's picture names), and for matching the package query's answers to its games.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "common/json_text.h"
#include "core/games/launcher_files.h"
#include "platform/utf8.h"

using namespace vorlix;
using nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = libraries::_xbox_config(text);
    if (config) {
        CHECK(!config->pkg.empty());
        // What goes into a reply must stay UTF-8 when the text was.
        if (utf8::valid(text)) {
            CHECK(utf8::valid(config->pkg));
            CHECK(!config->display || utf8::valid(*config->display));
        }
        // A picture name that is kept is one that stays inside the game's folder.
        for (const std::string* art : { &config->cover, &config->hero })
            if (!art->empty()) {
                auto segments = libraries::_art_segments(*art);
                CHECK(segments && !segments->empty());
                for (const auto& s : *segments)
                    CHECK(!s.empty() && s.back() != '.' && s.find_first_of("/\\:") == std::string::npos);
            }
    }
    // The same bytes as the package query's answer.
    auto answers = json_text::parse(text);
    if (!answers.is_discarded()) {
        std::vector<GameEntry> entries(1);
        entries[0].source = GameSource::Xbox;
        entries[0].pkg = config ? config->pkg : std::string("Game.Pkg");
        libraries::_xbox_match(entries, answers.is_array() ? answers : ordered_json::array({ answers }));
        const auto& url = entries[0].launch_url;
        CHECK(!url || url->rfind("shell:AppsFolder\\", 0) == 0);
    }
    return 0;
}
