#pragma once

#include <QList>
#include <QString>

#include <optional>

// The list of third-party software Sculptory links and bundles, with each licence
// (data/THIRD-PARTY-LICENSES.md, kept true to the build by scripts/licences and a test).
// It is installed as <prefix>/share/doc/sculptory/THIRD-PARTY-LICENSES.md.
namespace sculptory::app::ThirdPartyLicences {

inline const QString kFileName = QStringLiteral("THIRD-PARTY-LICENSES.md");

// Where the file is for a program in `programFolder`: beside an installed program
// (<prefix>/bin → <prefix>/share/doc/sculptory), in a build folder (share/doc/sculptory
// beside the programs), else in the desktop's data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS).
// Nothing when it is in none of them.
std::optional<QString> locate(const QString& programFolder);
// The same for the running program.
std::optional<QString> file();

// The best-known pieces, named in Settings › Licences: what a person reads, and the heading
// and licence the file gives the piece (a test holds the two to each other).
struct Piece {
    QString shownName;
    QString shownLicence;
    QString heading;
    QString fileLicence;
};
const QList<Piece>& namedPieces();

} // namespace sculptory::app::ThirdPartyLicences
