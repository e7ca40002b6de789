#include "server/online/ai_context.h"

#include <exception>

#include "core/online/ai_context.h"
#include "core/tweaks/tweaks.h"

namespace vorlix::server {

std::string ai_context(const State& st)
{
    ai::PcFacts facts;
    facts.hardware = st.hardware.load();
    facts.laptop = st.laptop;
    facts.monitor = st.monitor.filled();
    facts.scores = st.scores();
    try {
        facts.history = st.history.load();
    } catch (const std::exception&) {
        // Without the benchmark line the summary is still worth sending.
    }
    try {
        std::vector<std::string> titles;
        for (const auto& t : tweaks::TWEAKS())
            if (t.is_applied(&st.backup))
                titles.push_back(t.title);
        facts.applied_tweaks = std::move(titles);
    } catch (const std::exception&) {
        // As above: a tweak that cannot be read costs only its line.
    }
    facts.tweak_count = tweaks::TWEAKS().size();
    facts.games = st.games.load();
    return ai::pc_summary(facts);
}

} // namespace vorlix::server
