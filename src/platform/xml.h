// Reading XML from outside (the news feed) with the system's reader: XmlLite on Windows,
// libxml2's reader elsewhere. Documents with a DTD are refused and no external entity is
// ever loaded, so a feed cannot make the program read files or reach other hosts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace vorlix::platform {

// One direct child element of a matched element: its name (without namespace prefix), its
// text (character data and CDATA, entities decoded once) and its attributes.
struct XmlChild {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string attribute(std::string_view key) const
    {
        for (const auto& [k, v] : attributes)
            if (k == key)
                return v;
        return {};
    }
};
using XmlElement = std::vector<XmlChild>;

// Every element named `name`, in document order, as the list of its direct children; at
// most `limit`. Malformed XML or a DTD is an Error. Off Windows: libxml2, the same rules.
Result<std::vector<XmlElement>> xml_elements(std::string_view document, std::string_view name, std::size_t limit);

} // namespace vorlix::platform
