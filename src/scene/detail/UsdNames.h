#pragma once

#include <QString>

#include <set>

// Names of USD prims: an identifier (a letter or "_" first, then letters, digits and "_"),
// unique among its siblings.
namespace sculptory::scene::detail {

// `name` made into an identifier: other characters become "_", a leading digit gets a "_"
// before it, and an empty name becomes `fallback`.
QString usdIdentifier(const QString& name, const QString& fallback);

// Hands out identifiers that are unique within one parent prim.
class UsdSiblingNames {
public:
    QString take(const QString& name, const QString& fallback);

private:
    std::set<QString> m_taken;
};

} // namespace sculptory::scene::detail
