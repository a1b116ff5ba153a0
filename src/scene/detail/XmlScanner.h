#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Walks the elements of an XML document held in memory, start and end tags only: what a
// model format that keeps its data in attributes (3MF) needs, at the speed of a scan.
// Text, comments, processing instructions and CDATA sections are skipped. Names are seen
// without their namespace prefix ("m:color" is "color"); namespaces are not resolved.
//
// The document is untrusted: every read stays inside the bytes given, end tags must match
// their start tags, nesting is limited, and a document type declaration is refused (it is
// where entity expansion attacks live; the formats read here forbid one). The first fault
// ends the walk with a short reason and the line it was found on.
namespace sculptory::scene::detail {

class XmlScanner {
public:
    struct Attribute {
        std::string_view name;  // local name, without the prefix
        std::string_view value; // as written, entities not decoded
    };
    enum class Event { start, end, done, failed };

    XmlScanner(const char* begin, std::int64_t size);

    // The next start or end tag; an empty element ("<a/>") gives a start, then an end.
    Event next();

    // Of the tag `next` last returned.
    std::string_view name() const { return m_name; }
    const std::vector<Attribute>& attributes() const { return m_attributes; }
    std::optional<std::string_view> attribute(std::string_view name) const;
    int depth() const { return int(m_open.size()); }
    // The 1-based line the tag begins on (counted on request: for messages only).
    std::int64_t line() const;

    // After `failed`: what was wrong, and the 1-based line of the fault.
    const char* error() const { return m_error; }
    std::int64_t errorLine() const;

    // An attribute's value with the five predefined entities and character references
    // decoded; nothing when a reference is malformed.
    static std::optional<std::string> decoded(std::string_view value);

    static constexpr int kMaximumDepth = 256;

private:
    Event fail(const char* why);
    bool skipPast(std::string_view terminator);
    Event readStartTag();
    Event readEndTag();

    const char* m_begin;
    const char* m_at;
    const char* m_end;
    const char* m_tag = nullptr; // where the last tag begins
    const char* m_errorAt = nullptr;
    const char* m_error = nullptr;
    bool m_pendingEnd = false; // an empty element still owes its end
    std::string_view m_name;
    std::vector<Attribute> m_attributes;
    std::vector<std::string_view> m_open; // qualified names of the open elements
};

} // namespace sculptory::scene::detail
