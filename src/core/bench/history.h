// The benchmark history: the results kept in bench_history.json (newest first), their stored
// form, and a count of the program's writes so that what was worked out from the file (the
// snapshot's game score) is kept until it changes. The state owns the program's one.
#pragma once

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/bench/bench.h"
#include "platform/error.h"

namespace vorlix::bench {

// A result as it is stored and sent, in its fixed key order; absent values are left out.
nlohmann::ordered_json result_json(const BenchResult& r);
// Reads a stored result; keys of the wrong type are left absent.
BenchResult result_from(const nlohmann::ordered_json& j);

// bench_history.json in the data folder.
std::string HISTORY();

class History {
public:
    explicit History(std::string file = HISTORY());
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Newest first; missing or unreadable: empty.
    std::vector<BenchResult> load() const;
    // Adds `result` as the newest; refused while the file cannot be read, so it is never replaced.
    Status save(const BenchResult& result);
    // How often the program wrote the file.
    unsigned long long generation() const { return m_generation.load(); }

private:
    const std::string m_file;
    std::mutex m_lock; // saves are read-modify-write of one file
    std::atomic<unsigned long long> m_generation { 0 };
};

} // namespace vorlix::bench
