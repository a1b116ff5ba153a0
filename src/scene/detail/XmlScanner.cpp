/*
 * Pulls start and end tags one at a time out of a byte range the caller owns. Names and attribute
 * values are views into those bytes, so the buffer must outlive them. `next` finds the following
 * '<', skips whatever isn't an element and hands tags to `readStartTag` or `readEndTag`, which
 * keep the stack of open names in step. Faults go through `fail`, after which `next` keeps
 * returning `failed`. Attributes last until the following `next`, which clears them.
 */
#include "scene/detail/XmlScanner.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sculptory::scene::detail {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsName(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=';
}

// The name that begins at `p` (a tag's or an attribute's), with `p` moved past it.
std::string_view readName(const char*& p, const char* end)
{
    const char* first = p;
    while (p < end && !endsName(*p))
        ++p;
    return {first, std::size_t(p - first)};
}

// Cuts at the last colon, so "p:path" gives "path"; a name without a colon comes back whole.
std::string_view localPart(std::string_view qualified)
{
    const auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Each byte is a marker plus bits of the code: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29). `decoded` has already refused surrogates and codes above 0x10FFFF, so four bytes are
// enough.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

XmlScanner::XmlScanner(const char* begin, std::int64_t size) : m_begin(begin), m_at(begin), m_end(begin + size)
{
    m_open.reserve(16);
    m_attributes.reserve(8);
}

// Searches in the tag's order: if two attributes share a local name, the first is returned.
std::optional<std::string_view> XmlScanner::attribute(std::string_view name) const
{
    for (const Attribute& attribute : m_attributes)
        if (attribute.name == name)
            return attribute.value;
    return std::nullopt;
}

std::int64_t XmlScanner::line() const
{
    return 1 + std::count(m_begin, m_tag ? m_tag : m_begin, '\n');
}

std::int64_t XmlScanner::errorLine() const
{
    const char* at = m_errorAt ? std::min(m_errorAt, m_end) : m_begin;
    return 1 + std::count(m_begin, at, '\n');
}

XmlScanner::Event XmlScanner::fail(const char* why)
{
    m_error = why;
    // Saved before m_at jumps to the end, or the fault's line would be lost. `readStartTag` moves
    // m_at to the bad attribute first, for a closer line.
    m_errorAt = m_at;
    m_at = m_end;
    m_open.clear();
    m_pendingEnd = false;
    return Event::failed;
}

// Leaves m_at where it was when the terminator is missing, so the error names the line the
// construct opens on.
bool XmlScanner::skipPast(std::string_view terminator)
{
    const std::string_view rest(m_at, std::size_t(m_end - m_at));
    const auto found = rest.find(terminator);
    if (found == std::string_view::npos)
        return false;
    m_at += found + terminator.size();
    return true;
}

XmlScanner::Event XmlScanner::next()
{
    if (m_error)
        return Event::failed;
    m_attributes.clear();
    // The second half of an empty element: m_name still holds its name from the start event, but
    // its attributes are already cleared.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_open.pop_back();
        return Event::end;
    }
    for (;;) {
        const auto* tag = static_cast<const char*>(std::memchr(m_at, '<', std::size_t(m_end - m_at)));
        if (!tag) {
            m_at = m_end;
            return m_open.empty() ? Event::done : fail("the document ends inside an element");
        }
        m_at = m_tag = tag;
        const std::string_view rest(m_at, std::size_t(m_end - m_at));
        if (rest.starts_with("<?")) {
            if (!skipPast("?>"))
                return fail("a processing instruction is not closed");
        } else if (rest.starts_with("<!--")) {
            if (!skipPast("-->"))
                return fail("a comment is not closed");
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipPast("]]>"))
                return fail("a CDATA section is not closed");
        } else if (rest.starts_with("<!")) {
            // Comments and CDATA sections also begin with "<!", so this test has to come after
            // theirs.
            return fail("it declares a document type, which isn't allowed here");
        } else if (rest.starts_with("</")) {
            return readEndTag();
        } else {
            return readStartTag();
        }
    }
}

// Works on a local `p` and moves m_at only once the closing '>' is found, so a fault such as a
// missing name is reported at the tag's '<'.
XmlScanner::Event XmlScanner::readStartTag()
{
    const char* p = m_at + 1;
    const std::string_view qualified = readName(p, m_end);
    if (qualified.empty())
        return fail("a tag has no name");
    for (;;) {
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end)
            return fail("the document ends inside a tag");
        if (*p == '>' || (*p == '/' && p + 1 < m_end && p[1] == '>')) {
            m_pendingEnd = *p == '/';
            m_at = p + (m_pendingEnd ? 2 : 1);
            break;
        }
        // A stray '/' or '=' ends a name at once and gives an empty one, which is refused below;
        // otherwise the loop would never advance.
        const std::string_view attributeName = readName(p, m_end);
        while (p < m_end && isSpace(*p))
            ++p;
        if (attributeName.empty() || p >= m_end || *p != '=') {
            m_at = p;
            return fail("an attribute is malformed");
        }
        ++p;
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end || (*p != '"' && *p != '\'')) {
            m_at = p;
            return fail("an attribute's value is not quoted");
        }
        const char quote = *p++;
        // Only the quote that opened the value closes it, so a '>' or the other kind of quote may
        // stand inside.
        const auto* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(m_end - p)));
        if (!close) {
            m_at = p;
            return fail("an attribute's value is not closed");
        }
        m_attributes.push_back({localPart(attributeName), std::string_view(p, std::size_t(close - p))});
        p = close + 1;
    }
    if (int(m_open.size()) >= kMaximumDepth)
        return fail("its elements are nested too deeply");
    // The stack keeps the prefix, so "<m:a></a>" is refused although both local names are "a". An
    // empty element is pushed too; the following `next` pops it.
    m_open.push_back(qualified);
    m_name = localPart(qualified);
    return Event::start;
}

XmlScanner::Event XmlScanner::readEndTag()
{
    const char* p = m_at + 2;
    const std::string_view qualified = readName(p, m_end);
    while (p < m_end && isSpace(*p))
        ++p;
    if (p >= m_end || *p != '>')
        return fail("an end tag is malformed");
    if (m_open.empty() || m_open.back() != qualified)
        return fail("an end tag doesn't match its start tag");
    // Popped before returning: `depth` counts an element at its start event but no longer at its
    // end.
    m_open.pop_back();
    m_at = p + 1;
    m_name = localPart(qualified);
    return Event::end;
}

std::optional<std::string> XmlScanner::decoded(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        // The longest useful reference, "&#x10FFFF;", has its semicolon 9 places after the '&', so
        // a distant one means a bare '&'.
        const auto semicolon = value.find(';', i);
        if (semicolon == std::string_view::npos || semicolon - i > 12)
            return std::nullopt;
        const std::string_view entity = value.substr(i + 1, semicolon - i - 1);
        static const std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& e) { return e.first == entity; });
        if (named != std::end(kNamed)) {
            out += named->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // Every digit must be consumed: "&#x41;" gives 'A', while "&#41x;" stops at the 'x'
            // and is refused.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0
                || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            appendUtf8(out, code);
        } else {
            return std::nullopt;
        }
        // Resumes after the semicolon and never rescans the output, so "&amp;lt;" becomes "&lt;"
        // and not '<'.
        i = semicolon;
    }
    return out;
}

} // namespace sculptory::scene::detail
