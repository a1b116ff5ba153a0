#pragma once

#include <QString>

namespace sculptory::engines {

// The order of dotted version texts ("3.11", "3.11-tex", "2026.09.14"): parts are compared
// one by one, as numbers when both are whole numbers (so 3.9 comes before 3.11), otherwise
// as text. A side that runs out of parts contributes "0". Used wherever pack versions or
// version folders are ranked.
bool packVersionLess(const QString& a, const QString& b);

} // namespace sculptory::engines
