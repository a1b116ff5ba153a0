#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string_view>

// Names of USD prims: an identifier (a letter or "_" first, then letters, digits and "_"),
// unique among its siblings.
namespace sculptory::scene::detail {

// `name` made into an identifier: other characters become "_", a leading digit gets a "_"
// before it, and an empty name becomes `fallback`.
QString usdIdentifier(const QString& name, const QString& fallback);

// The number after `prefix` in a numbered name, such as a texture-coordinate set's ("st2"
// with prefix "st" → 2): none when what follows is empty, holds anything but digits, or is
// too large for an int.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix);

// Hands out identifiers that are unique within one parent prim: a name already taken gets
// the next free number ("Part", "Part_1", "Part_2", …). Each name remembers where its
// numbering stopped, so that thousands of siblings of one name cost no more than as many
// different names.
class UsdSiblingNames {
public:
    QString take(const QString& name, const QString& fallback);

private:
    std::set<QString> m_taken;
    std::map<QString, int> m_nextNumber;
};

} // namespace sculptory::scene::detail
