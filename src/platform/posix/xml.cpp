#include "platform/xml.h"

#include <libxml/xmlreader.h>

namespace vorlix::platform {

namespace {

std::string local_name(xmlTextReaderPtr r)
{
    const xmlChar* n = xmlTextReaderConstLocalName(r);
    return n ? reinterpret_cast<const char*>(n) : "";
}

} // namespace

Result<std::vector<XmlElement>> xml_elements(std::string_view document, std::string_view name, std::size_t limit)
{
    // No XML_PARSE_NOENT (entities stay unexpanded unless predefined), no DTD loading,
    // no network; a DOCTYPE is refused outright below.
    xmlTextReaderPtr r = xmlReaderForMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    if (!r)
        return fail("Не удалось прочитать XML");
    std::vector<XmlElement> out;
    int depth_item = -1;      // depth of the element being collected
    XmlChild* child = nullptr; // the direct child being read
    int child_depth = -1;
    int rc = 0;
    bool refused = false;
    while (limit > 0 && (rc = xmlTextReaderRead(r)) == 1) {
        int type = xmlTextReaderNodeType(r);
        int depth = xmlTextReaderDepth(r);
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE) {
            refused = true;
            break;
        }
        if (type == XML_READER_TYPE_ELEMENT) {
            if (depth_item < 0) {
                if (local_name(r) == name) {
                    out.emplace_back();
                    depth_item = depth;
                    if (xmlTextReaderIsEmptyElement(r)) {
                        depth_item = -1;
                        if (out.size() >= limit)
                            break;
                    }
                }
            } else if (depth == depth_item + 1) {
                out.back().push_back({ local_name(r), {}, {} });
                child = &out.back().back();
                child_depth = depth;
                while (xmlTextReaderMoveToNextAttribute(r) == 1) {
                    const xmlChar* v = xmlTextReaderConstValue(r);
                    child->attributes.emplace_back(local_name(r), v ? reinterpret_cast<const char*>(v) : "");
                }
                xmlTextReaderMoveToElement(r);
                if (xmlTextReaderIsEmptyElement(r))
                    child = nullptr;
            }
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA
                       || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE)
            && child && depth > child_depth) {
            const xmlChar* v = xmlTextReaderConstValue(r);
            if (v)
                child->text += reinterpret_cast<const char*>(v);
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (child && depth == child_depth)
                child = nullptr;
            else if (depth == depth_item) {
                depth_item = -1;
                if (out.size() >= limit)
                    break;
            }
        }
    }
    xmlFreeTextReader(r);
    if (refused)
        return fail("XML с DTD или сущностями не читается");
    if (rc < 0)
        return fail("Не удалось прочитать XML");
    return out;
}

} // namespace vorlix::platform
