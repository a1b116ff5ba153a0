#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Parses USD layers in their text form into plain records: prims with their metadata,
// properties and children. It knows the syntax, not the schemas; turning prims into scene
// objects is the USDZ reader's work. Numeric arrays (points, indices, primvars) are kept
// flat, so large meshes parse without one object per number.
namespace sculptory::scene::detail::Usda {

struct Value {
    enum class Kind { none, number, text, token, asset, path, tuple, list, numbers, dictionary };

    Kind kind = Kind::none;
    double number = 0.0;        // number
    std::string text;           // text, token (identifiers, None, true), asset path, prim path
    std::string reference;      // asset: the prim path that follows it in a reference (@a.usda@</Prim>)
    std::vector<Value> items;   // tuple, list, dictionary (its values)
    std::vector<std::string> keys; // dictionary: the key of each item, in the file's order
    std::vector<double> numbers; // numbers: a list of numbers or of number tuples, flattened
    int tupleSize = 1;           // numbers: values per element (1 for plain numbers)

    // All numbers of a number, a tuple of numbers or a numeric list, flattened.
    std::vector<double> flatNumbers() const;
};

struct Property {
    std::string typeName;              // "float3[]", "token", "rel", …
    std::optional<Value> value;        // the default value (or the first time sample)
    std::vector<std::string> targets;  // connection or relationship targets (prim paths)
    std::map<std::string, Value> metadata; // e.g. "interpolation"
};

struct Prim {
    std::string specifier; // "def", "over" or "class"
    std::string typeName;  // "Xform", "Mesh", … or empty
    std::string name;
    std::map<std::string, Value> metadata;
    std::map<std::string, Property> properties; // by full name ("inputs:file", "primvars:st")
    std::vector<Prim> children;
};

struct Layer {
    std::map<std::string, Value> metadata; // "defaultPrim", "upAxis", …
    std::vector<Prim> prims;
};

// Reading a prim's properties: the default value of `name` (or null), its text when it is a
// string or token (or empty), its numbers flattened (or empty); a property's metadata text.
const Value* valueOf(const Prim& prim, const std::string& name);
std::string textOf(const Prim& prim, const std::string& name);
std::vector<double> numbersOf(const Prim& prim, const std::string& name);
std::string metadataText(const Property& property, const std::string& key);

// The layer, or nothing with `error` set to a short English predicate for "its USD layer …"
// when the text does not parse: "uses “variantSet” near line 12, which Sculptory can't
// read", or "can't be parsed near line 12".
std::optional<Layer> parse(std::string_view text, std::string* error);

} // namespace sculptory::scene::detail::Usda
