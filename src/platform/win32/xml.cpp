#include "platform/xml.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include "platform/win32/lazy.h"
#include "platform/win32/text.h"

namespace vorlix::platform {

namespace {

template <typename T>
struct Com {
    T* p = nullptr;
    ~Com()
    {
        if (p)
            p->Release();
    }
};

std::string local_name(IXmlReader* r)
{
    const WCHAR* n = nullptr;
    UINT len = 0;
    if (FAILED(r->GetLocalName(&n, &len)) || !n)
        return {};
    return detail::narrow(std::wstring_view(n, len));
}

std::string value(IXmlReader* r)
{
    const WCHAR* v = nullptr;
    UINT len = 0;
    if (FAILED(r->GetValue(&v, &len)) || !v)
        return {};
    return detail::narrow(std::wstring_view(v, len));
}

// mingw ships no import library for XmlLite, so the reader's one entry point is looked up
// in the system's xmllite.dll (present since Windows Vista).
using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
CreateReader create_reader()
{
    static CreateReader fn = [] {
        HMODULE dll = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dll ? reinterpret_cast<CreateReader>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateXmlReader"))) : nullptr;
    }();
    return fn;
}

} // namespace

Result<std::vector<XmlElement>> xml_elements(std::string_view document, std::string_view name, std::size_t limit)
{
    Com<IStream> stream;
    static const auto memory_stream = detail::lazy_proc<decltype(SHCreateMemStream)>(L"shlwapi.dll", "SHCreateMemStream");
    if (memory_stream)
        stream.p = memory_stream(reinterpret_cast<const BYTE*>(document.data()), static_cast<UINT>(document.size()));
    if (!stream.p)
        return fail("Не удалось прочитать XML");
    Com<IXmlReader> r;
    auto create = create_reader();
    if (!create || FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&r.p), nullptr)))
        return fail("Не удалось прочитать XML");
    // A DTD ends the read with an error; no resolver, so nothing outside is ever loaded.
    r.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    r.p->SetProperty(XmlReaderProperty_XmlResolver, 0);
    if (FAILED(r.p->SetInput(stream.p)))
        return fail("Не удалось прочитать XML");

    std::vector<XmlElement> out;
    int depth_item = -1;
    XmlChild* child = nullptr;
    int child_depth = -1;
    XmlNodeType type;
    HRESULT hr = S_OK;
    // Depth is counted here: readers differ in what depth they report for an end tag.
    int level = 0;
    while (limit > 0 && (hr = r.p->Read(&type)) == S_OK) {
        if (type == XmlNodeType_DocumentType)
            return fail("XML с DTD или сущностями не читается");
        if (type == XmlNodeType_Element) {
            bool empty = r.p->IsEmptyElement();
            int d = level;
            if (!empty)
                ++level;
            if (depth_item < 0) {
                if (local_name(r.p) == name) {
                    out.emplace_back();
                    depth_item = d;
                    if (empty) {
                        depth_item = -1;
                        if (out.size() >= limit)
                            break;
                    }
                }
            } else if (d == depth_item + 1) {
                out.back().push_back({ local_name(r.p), {}, {} });
                child = &out.back().back();
                child_depth = d;
                for (HRESULT a = r.p->MoveToFirstAttribute(); a == S_OK; a = r.p->MoveToNextAttribute())
                    child->attributes.emplace_back(local_name(r.p), value(r.p));
                r.p->MoveToElement();
                if (empty)
                    child = nullptr;
            }
        } else if ((type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) && child) {
            child->text += value(r.p);
        } else if (type == XmlNodeType_EndElement) {
            int d = --level;
            if (child && d == child_depth)
                child = nullptr;
            else if (d == depth_item) {
                depth_item = -1;
                if (out.size() >= limit)
                    break;
            }
        }
    }
    if (FAILED(hr))
        return fail("Не удалось прочитать XML", static_cast<long>(hr));
    return out;
}

} // namespace vorlix::platform
