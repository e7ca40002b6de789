// JSON text written straight into one string, in the program's one-line layout (", " and
// ": " between items, non-ASCII characters as themselves, ill-formed UTF-8 as U+FFFD), byte
// for byte what json_text::dump gives for the same value. Replies that are built on every
// request use it instead of a tree: runs of plain bytes go in with one append each, and the
// caller reserves the string once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::server {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out)
        : m_out(out)
    {
    }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // An object's key; the next value written is its value.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(bool b);
    void value(int n) { value(static_cast<long long>(n)); }
    void value(long n) { value(static_cast<long long>(n)); }
    void value(long long n);
    void value(unsigned n) { value(static_cast<unsigned long long>(n)); }
    void value(unsigned long n) { value(static_cast<unsigned long long>(n)); }
    void value(unsigned long long n);
    void value(double x);
    void null();
    void value(std::nullptr_t) { null(); }
    // A key and its value.
    template <typename T>
    void member(std::string_view name, const T& v)
    {
        key(name);
        value(v);
    }
    // A whole tree, as json_text::dump writes it.
    void value(const nlohmann::ordered_json& v);
    // Text that is already one JSON value in this layout (a part kept from an earlier reply).
    void raw_value(std::string_view json);
    // An object whose text so far is ready: `head` runs from its opening brace through the
    // key whose value is written next.
    void open_object_at_key(std::string_view head);
    // Goes on inside an object that already holds items, written elsewhere: the next key
    // starts with ", ". For a part that ends another writer's object.
    void resume_object();

    // The string's bytes as a JSON string literal, quotes included.
    static void append_string(std::string& out, std::string_view text);
    // A double as nlohmann writes it: shortest round-trip digits, "1e+20", "1.0", "null".
    static void append_double(std::string& out, double x);

private:
    void separate();

    std::string& m_out;
    bool has_items() const;
    void set_has_items(bool on);

    // One flag per open container, set once it holds an item: the first 64 in a word, any
    // deeper ones (never in the program's own replies) in a vector.
    std::uint64_t m_has_items = 0;
    std::vector<bool> m_deep;
    int m_depth = 0;
    bool m_after_key = false;
};

} // namespace vorlix::server
