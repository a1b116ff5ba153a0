/*
 * Reads the text form of USD by recursive descent into a Layer of nested prims, properties and
 * values, and offers lookups that answer with an empty result when a property is missing. A single
 * cursor runs through the text; layer() calls prim(), which calls itself for children and
 * property() for the rest, and both hand what follows "=" to value(). Any syntax error throws
 * Failure, which ends the whole parse, except in listValue, where it means a second attempt.
 * parse() turns a final Failure into a message, using the place where the cursor stopped.
 */
#include "scene/detail/UsdaParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sculptory::scene::detail::Usda {

// Nested values are joined in reading order, so ((1, 2), (3, 4)) gives 1, 2, 3, 4. Anything that
// isn't a number adds nothing, which means the result can be shorter than the list.
std::vector<double> Value::flatNumbers() const
{
    switch (kind) {
    case Kind::number: return {number};
    case Kind::numbers: return numbers;
    case Kind::tuple:
    case Kind::list: {
        std::vector<double> all;
        for (const Value& item : items) {
            const auto inner = item.flatNumbers();
            all.insert(all.end(), inner.begin(), inner.end());
        }
        return all;
    }
    default: return {};
    }
}

// Null both for an unknown property and for one declared without a value. The pointer leads into
// `prim` and holds only while that property stays in place.
const Value* valueOf(const Prim& prim, const std::string& name)
{
    const auto found = prim.properties.find(name);
    return found != prim.properties.end() && found->second.value ? &*found->second.value : nullptr;
}

// Strings and bare words only; an asset or a path gives an empty string, as a missing property
// does.
std::string textOf(const Prim& prim, const std::string& name)
{
    const Value* v = valueOf(prim, name);
    return v && (v->kind == Value::Kind::text || v->kind == Value::Kind::token) ? v->text : std::string();
}

std::string metadataText(const Property& property, const std::string& key)
{
    const auto found = property.metadata.find(key);
    if (found == property.metadata.end())
        return {};
    return found->second.text;
}

std::vector<double> numbersOf(const Prim& prim, const std::string& name)
{
    const Value* v = valueOf(prim, name);
    return v ? v->flatNumbers() : std::vector<double>{};
}

namespace {

// Nesting deeper than this is not a model anyone wrote; stopping keeps the stack safe.
constexpr int kMaximumDepth = 200;

// Carries no data: the place of the error is the parser's cursor, which stays where it was when
// this was thrown.
struct Failure {};

// Between calls the cursor stands just after the last thing read. Whitespace is skipped at the
// start of the next read, not at the end of the previous one.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    Layer layer();
    // The word where parsing stopped (letters, digits, "_" and ":"), or empty.
    std::string wordHere()
    {
        skipSpace();
        std::size_t end = m_at;
        while (end < m_text.size() && end - m_at < 40
               && (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '_' || m_text[end] == ':'))
            ++end;
        return std::string(m_text.substr(std::min(m_at, m_text.size()), end - std::min(m_at, end)));
    }
    // Counted from the start of the text when asked for, as the cursor can also move back (see
    // listValue).
    int line() const { return 1 + int(std::count(m_text.begin(), m_text.begin() + std::min(m_at, m_text.size()), '\n')); }

private:
    [[noreturn]] void fail() { throw Failure{}; }
    void skipSpace();
    bool atEnd() { skipSpace(); return m_at >= m_text.size(); }
    // '\0' stands for the end of the text; it matches no character the grammar looks for, so
    // callers need no separate end test.
    char peek() { skipSpace(); return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool accept(char c);
    void expect(char c) { if (!accept(c)) fail(); }
    bool acceptWord(std::string_view word);
    std::string identifier();
    std::string quoted();
    std::string delimited(char open, char close);
    double numberValue();
    bool startsNumber();

    Value value(int depth);
    Value listValue(int depth);
    void skipBalanced(char open, char close);
    std::map<std::string, Value> metadataBlock(int depth);
    Prim prim(const std::string& specifier, int depth);
    void property(Prim& owner, int depth);

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Comments and ";" count as space too, so every read that begins here may have a comment before
// it. The inside of strings and paths must not go through here, or a "#" in them would swallow the
// rest of the line.
void Parser::skipSpace()
{
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c == '#') {
            while (m_at < m_text.size() && m_text[m_at] != '\n')
                ++m_at;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
            ++m_at;
        } else {
            return;
        }
    }
}

bool Parser::accept(char c)
{
    if (peek() != c)
        return false;
    ++m_at;
    return true;
}

// Matches whole words only: "def" is not found in "default" or "def:x". On a mismatch only the
// space before the word is consumed, so the callers can try one keyword after another.
bool Parser::acceptWord(std::string_view word)
{
    skipSpace();
    if (m_text.substr(m_at, word.size()) != word)
        return false;
    const std::size_t after = m_at + word.size();
    if (after < m_text.size()) {
        const char c = m_text[after];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':')
            return false;
    }
    m_at = after;
    return true;
}

// ":" belongs to the word, so "primvars:st" comes back whole, while "." ends it and leaves
// suffixes such as ".connect" to property().
std::string Parser::identifier()
{
    skipSpace();
    const std::size_t start = m_at;
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':')
            ++m_at;
        else
            break;
    }
    if (m_at == start)
        fail();
    return std::string(m_text.substr(start, m_at - start));
}

std::string Parser::quoted()
{
    skipSpace();
    if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
        fail();
    const char quote = m_text[m_at];
    const std::string triple(3, quote);
    // Tested before the plain form, which would take the first two quotes for an empty string.
    // Text in triple quotes may span lines and keeps its backslashes.
    if (m_text.substr(m_at, 3) == triple) {
        const std::size_t end = m_text.find(triple, m_at + 3);
        if (end == std::string_view::npos)
            fail();
        std::string text(m_text.substr(m_at + 3, end - m_at - 3));
        m_at = end + 3;
        return text;
    }
    std::string text;
    for (++m_at; m_at < m_text.size(); ++m_at) {
        char c = m_text[m_at];
        if (c == quote) {
            ++m_at;
            return text;
        }
        if (c == '\n')
            fail();
        // The character after a backslash is taken here, so that an escaped quote doesn't end the
        // string. Apart from \n and \t it stands for itself.
        if (c == '\\' && m_at + 1 < m_text.size()) {
            c = m_text[++m_at];
            switch (c) {
            case 'n': c = '\n'; break;
            case 't': c = '\t'; break;
            default: break;
            }
        }
        text += c;
    }
    fail();
}

// Text between `open` and `close` (asset and prim paths), taken as it stands.
std::string Parser::delimited(char open, char close)
{
    expect(open);
    // The first "@" is already consumed, so two more mean the triple form.
    if (open == '@' && m_text.substr(m_at, 2) == "@@") { // @@@path@@@ may hold single @
        const std::size_t end = m_text.find("@@@", m_at + 2);
        if (end == std::string_view::npos)
            fail();
        std::string text(m_text.substr(m_at + 2, end - m_at - 2));
        m_at = end + 3;
        return text;
    }
    // The closing character must be on the same line; otherwise a forgotten one would take in text
    // up to the next path.
    const std::size_t end = m_text.find(close, m_at);
    if (end == std::string_view::npos || m_text.substr(m_at, end - m_at).find('\n') != std::string_view::npos)
        fail();
    std::string text(m_text.substr(m_at, end - m_at));
    m_at = end + 1;
    return text;
}

// Decides from the first character, consuming only space. "inf" and "nan" must be whole words, so
// that a token such as "info" stays a token.
bool Parser::startsNumber()
{
    const char c = peek();
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')
        return true;
    if (m_text.substr(m_at, 3) != "inf" && m_text.substr(m_at, 3) != "nan")
        return false;
    const char after = m_at + 3 < m_text.size() ? m_text[m_at + 3] : '\0';
    return !std::isalnum(static_cast<unsigned char>(after)) && after != '_' && after != ':';
}

double Parser::numberValue()
{
    skipSpace();
    if (m_at < m_text.size() && m_text[m_at] == '+')
        ++m_at;
    double value = 0.0;
    const char* first = m_text.data() + m_at;
    // A number out of range, such as 1e999, doesn't stop the parse: from_chars leaves `value` at
    // 0.0 but still reports where the number ends.
    const auto [end, error] = std::from_chars(first, m_text.data() + m_text.size(), value);
    if (error != std::errc() && error != std::errc::result_out_of_range)
        fail();
    m_at += std::size_t(end - first);
    return value;
}

// Passes over a block without storing it. Strings and comments are skipped as units, so that a
// bracket inside them isn't counted: {"}"} ends at the last brace.
void Parser::skipBalanced(char open, char close)
{
    expect(open);
    int depth = 1;
    while (m_at < m_text.size() && depth > 0) {
        const char c = m_text[m_at];
        if (c == '"' || c == '\'') {
            quoted();
            continue;
        }
        if (c == '#') {
            skipSpace();
            continue;
        }
        depth += c == open ? 1 : c == close ? -1 : 0;
        ++m_at;
    }
    if (depth != 0)
        fail();
}

// The first character decides the kind. Numbers are tried before identifiers, as "inf" and "nan"
// would also pass for words. `depth` grows by one for each level of nesting, and going past the
// limit fails like any syntax error.
Value Parser::value(int depth)
{
    if (depth > kMaximumDepth)
        fail();
    Value v;
    const char c = peek();
    if (c == '"' || c == '\'') {
        v.kind = Value::Kind::text;
        v.text = quoted();
    } else if (c == '@') {
        v.kind = Value::Kind::asset;
        v.text = delimited('@', '@');
        if (peek() == '<') // a reference: the asset, then the prim in it
            v.reference = delimited('<', '>');
    } else if (c == '<') {
        v.kind = Value::Kind::path;
        v.text = delimited('<', '>');
    } else if (c == '(') {
        ++m_at;
        v.kind = Value::Kind::tuple;
        // The closing bracket is tested before each item, so an empty tuple and a comma after the
        // last item are both accepted; the lists below work the same way.
        while (!accept(')')) {
            v.items.push_back(value(depth + 1));
            if (!accept(','))
                { expect(')'); break; }
        }
    } else if (c == '[') {
        v = listValue(depth);
    } else if (c == '{') {
        skipBalanced('{', '}'); // dictionaries carry nothing a model needs
        v.kind = Value::Kind::dictionary;
    } else if (startsNumber()) {
        v.kind = Value::Kind::number;
        v.number = numberValue();
    } else {
        v.kind = Value::Kind::token;
        v.text = identifier();
    }
    return v;
}

// Lists of numbers or of number tuples are read straight into one flat array; any other
// list is read item by item.
Value Parser::listValue(int depth)
{
    // Kept for the second attempt, which must start again from the opening bracket.
    const std::size_t start = m_at;
    expect('[');
    Value v;
    v.kind = Value::Kind::numbers;
    // 0 until the first item is read. [(1, 2), (3, 4)] gives the numbers 1, 2, 3, 4 and a tuple
    // size of 2, while [1, (2, 3)] mixes sizes and fails over to the second attempt.
    int tupleSize = 0;
    try {
        while (!accept(']')) {
            int count = 1;
            if (accept('(')) {
                count = 0;
                while (!accept(')')) {
                    if (!startsNumber())
                        fail();
                    v.numbers.push_back(numberValue());
                    ++count;
                    if (!accept(','))
                        { expect(')'); break; }
                }
            } else {
                if (!startsNumber())
                    fail();
                v.numbers.push_back(numberValue());
            }
            if (tupleSize != 0 && tupleSize != count)
                fail();
            tupleSize = count;
            if (!accept(','))
                { expect(']'); break; }
        }
        // An empty list leaves 0 here, so the size is raised to 1.
        v.tupleSize = std::max(tupleSize, 1);
        return v;
    } catch (const Failure&) {
        // Not an error yet: strings, paths and nested tuples all end up here. The numbers gathered
        // so far are discarded with `v`; if the second attempt fails as well, its Failure goes on
        // to the caller.
        m_at = start;
    }
    expect('[');
    Value list;
    list.kind = Value::Kind::list;
    while (!accept(']')) {
        list.items.push_back(value(depth + 1));
        if (!accept(','))
            { expect(']'); break; }
    }
    return list;
}

std::map<std::string, Value> Parser::metadataBlock(int depth)
{
    std::map<std::string, Value> metadata;
    expect('(');
    while (!accept(')')) {
        const char c = peek();
        if (c == '"' || c == '\'') {
            // A string with no key is stored as the documentation.
            metadata["documentation"] = value(depth + 1);
            continue;
        }
        // The list-editing word is read and dropped, so "prepend references = …" is stored under
        // "references", and a later entry with the same key replaces it.
        for (std::string_view op : {"prepend", "append", "add", "delete", "reorder"})
            if (acceptWord(op))
                break;
        const std::string key = identifier();
        // A key without "=" is accepted, but nothing is stored for it.
        if (accept('='))
            metadata[key] = value(depth + 1);
    }
    return metadata;
}

void Parser::property(Prim& owner, int depth)
{
    for (std::string_view op : {"prepend", "append", "add", "delete", "reorder"})
        if (acceptWord(op))
            break;
    // Each may appear once, in this order, and none is recorded.
    for (std::string_view qualifier : {"custom", "uniform", "varying", "config"})
        acceptWord(qualifier);
    Property property;
    property.typeName = identifier();
    if (accept('[')) {
        // The brackets become part of the type name, giving "float3[]", the form readUsdMesh
        // compares with.
        expect(']');
        property.typeName += "[]";
    }
    std::string name = identifier();
    bool connection = property.typeName == "rel";
    bool timeSamples = false;
    if (accept('.')) {
        const std::string suffix = identifier();
        connection = suffix == "connect";
        timeSamples = suffix == "timeSamples";
    }
    // Lines about the same name share one entry: "x = …", "x.timeSamples = …" and "x.connect = …"
    // fill different parts of it, and the first type name stays. A declaration alone also makes an
    // entry, without a value.
    Property& target = owner.properties[name];
    if (target.typeName.empty())
        target.typeName = property.typeName;
    if (accept('=')) {
        if (timeSamples) {
            // { time: value, … }: the first sample stands for the value.
            expect('{');
            bool first = true;
            while (!accept('}')) {
                numberValue();
                expect(':');
                Value sample = value(depth + 1);
                // Every sample is parsed to move the cursor on, but only the first may be kept,
                // and only if no value is there yet. As a plain "x = …" overwrites what it finds,
                // the plain value wins whichever comes first.
                if (first && !target.value)
                    target.value = std::move(sample);
                first = false;
                if (!accept(','))
                    { expect('}'); break; }
            }
        } else {
            Value v = value(depth + 1);
            // Targets come as one path or as a list of paths; both are appended, so targets from
            // several lines add up.
            if (connection) {
                if (v.kind == Value::Kind::path)
                    target.targets.push_back(v.text);
                for (const Value& item : v.items)
                    if (item.kind == Value::Kind::path)
                        target.targets.push_back(item.text);
            } else {
                target.value = std::move(v);
            }
        }
    }
    if (peek() == '(')
        for (auto& [key, v] : metadataBlock(depth + 1))
            target.metadata[key] = std::move(v);
}

// The caller has already consumed the specifier. What follows is an optional type, the quoted
// name, optional metadata and the body in braces.
Prim Parser::prim(const std::string& specifier, int depth)
{
    if (depth > kMaximumDepth)
        fail();
    Prim made;
    made.specifier = specifier;
    if (peek() != '"' && peek() != '\'')
        made.typeName = identifier();
    made.name = quoted();
    if (peek() == '(')
        made.metadata = metadataBlock(depth);
    expect('{');
    while (!accept('}')) {
        if (atEnd())
            fail();
        // The keywords are tried first because anything else in the body is taken for a property.
        if (acceptWord("def"))
            made.children.push_back(prim("def", depth + 1));
        else if (acceptWord("over"))
            made.children.push_back(prim("over", depth + 1));
        else if (acceptWord("class"))
            made.children.push_back(prim("class", depth + 1));
        else if (acceptWord("variantSet")) {
            quoted();
            expect('=');
            // Variants are passed over whole, so nothing defined inside them reaches the prim.
            skipBalanced('{', '}');
        } else if (acceptWord("reorder")) {
            identifier();
            expect('=');
            // Read only to move past it; children keep the order of the text.
            value(depth + 1);
        } else
            property(made, depth);
    }
    return made;
}

Layer Parser::layer()
{
    // Compared with the raw text, as skipSpace would take this line for a comment.
    if (m_text.substr(0, 5) != "#usda")
        fail();
    while (m_at < m_text.size() && m_text[m_at] != '\n')
        ++m_at;
    Layer made;
    if (peek() == '(')
        made.metadata = metadataBlock(0);
    while (!atEnd()) {
        if (acceptWord("def"))
            made.prims.push_back(prim("def", 1));
        else if (acceptWord("over"))
            made.prims.push_back(prim("over", 1));
        else if (acceptWord("class"))
            made.prims.push_back(prim("class", 1));
        else
            fail();
    }
    return made;
}

} // namespace

std::optional<Layer> parse(std::string_view text, std::string* error)
{
    // Made outside the try block so that its cursor can still be read in the handler.
    Parser parser(text);
    try {
        return parser.layer();
    } catch (const Failure&) {
        if (error) {
            // Most files that stop the parser use a construct it does not know; name it.
            const std::string word = parser.wordHere();
            // Must come after wordHere(), which moves the cursor over space and comments to the
            // word itself; the line counted is then the word's own.
            const std::string line = std::to_string(parser.line());
            *error = word.empty() || std::isdigit(static_cast<unsigned char>(word.front()))
                         ? "can't be parsed near line " + line
                         : "uses \u201C" + word + "\u201D near line " + line + ", which Sculptory can't read";
        }
        return std::nullopt;
    }
}

} // namespace sculptory::scene::detail::Usda
