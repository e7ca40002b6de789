// libFuzzer target for the reply writer: a value built from the input, written through the
// writer's typed calls and as a tree, gives the same bytes as json_text::dump.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "check.h"
#include "common/json_text.h"
#include "server/base/json_writer.h"

using nlohmann::ordered_json;
using vorlix::server::JsonWriter;

namespace {

struct Input {
    const std::uint8_t* p;
    std::size_t n;

    bool empty() const { return n == 0; }
    std::uint8_t byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    template <typename T>
    T pod()
    {
        T v {};
        std::size_t k = std::min(sizeof v, n);
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    std::string text()
    {
        std::size_t len = std::min<std::size_t>(byte() % 24, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

ordered_json build(Input& in, int depth)
{
    switch (in.byte() % (depth > 200 ? 7 : 9)) {
    case 0: return nullptr;
    case 1: return in.byte() & 1;
    case 2: return in.pod<std::int64_t>();
    case 3: return in.pod<std::uint64_t>();
    case 4: return in.pod<double>();
    case 5: return static_cast<double>(in.pod<std::int32_t>()) / 8;
    case 6: return in.text();
    case 7: {
        ordered_json a = ordered_json::array();
        for (int k = in.byte() % 6; k > 0 && !in.empty(); --k)
            a.push_back(build(in, depth + 1));
        return a;
    }
    default: {
        ordered_json o = ordered_json::object();
        for (int k = in.byte() % 6; k > 0 && !in.empty(); --k) {
            std::string name = in.text();
            o[name] = build(in, depth + 1);
        }
        return o;
    }
    }
}

// The same value through the calls the snapshot makes, not the tree overload.
void typed(JsonWriter& w, const ordered_json& v)
{
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::object:
        w.begin_object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            w.key(it.key());
            typed(w, it.value());
        }
        w.end_object();
        return;
    case T::array:
        w.begin_array();
        for (const auto& e : v)
            typed(w, e);
        w.end_array();
        return;
    case T::string: w.value(v.get_ref<const std::string&>()); return;
    case T::boolean: w.value(v.get<bool>()); return;
    case T::number_integer: w.value(v.get<long long>()); return;
    case T::number_unsigned: w.value(v.get<unsigned long long>()); return;
    case T::number_float: w.value(v.get<double>()); return;
    default: w.null(); return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in { data, size };
    ordered_json v = build(in, 0);
    std::string expected = vorlix::json_text::dump(v);
    std::string tree, calls;
    JsonWriter(tree).value(v);
    JsonWriter w(calls);
    typed(w, v);
    CHECK(tree == expected);
    CHECK(calls == expected);
    return 0;
}
