// The start-up snapshot built as a JSON tree, the way the program built it before it wrote
// the reply directly: the reference the written bytes are compared with.
#pragma once

#include <nlohmann/json.hpp>

#include "server/base/state.h"

namespace vorlix::test {

nlohmann::ordered_json snapshot_tree(const server::State& st);

} // namespace vorlix::test
