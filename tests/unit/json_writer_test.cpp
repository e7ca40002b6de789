#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/json_text.h"
#include "server/base/json_writer.h"

using nlohmann::ordered_json;
using vorlix::server::JsonWriter;

namespace {

std::string written(const ordered_json& v)
{
    std::string out;
    JsonWriter(out).value(v);
    return out;
}

} // namespace

TEST(JsonWriter, DoublesAsTheLibraryWritesThem)
{
    const double INF = std::numeric_limits<double>::infinity();
    for (double x : { 0.0, -0.0, 1.0, -1.0, 0.1, 1.5, 59.9, 100.0, 1e15, 1e16, 1e17, 1e20, 1e21, 1.5e300, 1e-4, 1e-5, 1.23e-7,
             123456789012345.0, 1234567890123456.0, 0.30000000000000004, 2.0 / 3.0, 5e-324, 2.2250738585072014e-308,
             std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), INF, -INF,
             std::numeric_limits<double>::quiet_NaN() }) {
        std::string out;
        JsonWriter::append_double(out, x);
        EXPECT_EQ(out, ordered_json(x).dump()) << x;
        EXPECT_EQ(written(ordered_json(x)), vorlix::json_text::dump(ordered_json(x))) << x;
    }
}

TEST(JsonWriter, StringsEscapedAndRepairedAsTheProgramsDump)
{
    for (std::string s : { std::string(""), std::string("plain"), std::string("q\"uote\\slash/"), std::string("\b\f\n\r\t"),
             std::string("\x01\x1f\x7f", 3), std::string("nul\0in", 6), std::string("Привет, мир — ✓ 🎮"),
             std::string("bad \xff byte"), std::string("cut \xd0"), std::string("\xe2\x82 two"), std::string("\xc0\xaf overlong"),
             std::string("\xed\xa0\x80 surrogate"), std::string("\xf4\x90\x80\x80 too high"), std::string("\xd0\x9f\xff\"\n") }) {
        EXPECT_EQ(written(ordered_json(s)), vorlix::json_text::dump(ordered_json(s))) << s;
        // Keys go through the same path.
        EXPECT_EQ(written(ordered_json { { s, 1 } }), vorlix::json_text::dump(ordered_json { { s, 1 } })) << s;
    }
}

TEST(JsonWriter, TreesAndTypedCallsGiveTheSameBytes)
{
    ordered_json tree = ordered_json::parse(R"({"a": [], "b": {}, "c": [1, -2, 18446744073709551615, -9223372036854775808,
        2.5, true, false, null, "x", [[]], {"d": {"e": [{}]}}], "z": 0})");
    EXPECT_EQ(written(tree), vorlix::json_text::dump(tree));

    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("a");
    w.begin_array();
    w.end_array();
    w.key("list");
    w.begin_array();
    w.value(1);
    w.value(std::numeric_limits<unsigned long long>::max());
    w.value(-3L);
    w.value(2.0);
    w.null();
    w.raw_value(R"({"kept": true})");
    w.value("s");
    w.end_array();
    w.key("n");
    w.value(false);
    w.end_object();
    EXPECT_EQ(out, R"({"a": [], "list": [1, 18446744073709551615, -3, 2.0, null, {"kept": true}, "s"], "n": false})");

    // Parts made apart: the end of an object, and objects whose start is ready text.
    std::string tail;
    JsonWriter t(tail);
    t.resume_object();
    t.member("z", 1);
    EXPECT_EQ(tail, R"(, "z": 1)");
    std::string list;
    JsonWriter l(list);
    l.begin_array();
    for (bool b : { true, false }) {
        l.open_object_at_key(R"({"id": "x", "on": )");
        l.value(b);
        l.member("more", nullptr);
        l.end_object();
    }
    l.end_array();
    EXPECT_EQ(list, R"([{"id": "x", "on": true, "more": null}, {"id": "x", "on": false, "more": null}])");
}

TEST(JsonWriter, DeepNestingKeepsSeparators)
{
    // Past the 64 levels the writer tracks in one word.
    ordered_json v = ordered_json::array({ 1, 2 });
    for (int i = 0; i < 100; ++i)
        v = ordered_json::array({ v, i, ordered_json { { "k", v.size() } } });
    EXPECT_EQ(written(v), vorlix::json_text::dump(v));
}
