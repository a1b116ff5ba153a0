#pragma once

#include <QMargins>

class QDialog;
class QString;
class QVBoxLayout;

namespace sculptory::ui {

// Lays out `sheet` as a column under a header of `title` (14 pixels, semibold) and the round
// close button, which rejects the sheet, with a hairline below; returns the column for the
// content. `headerMargins` pad the header row.
QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, QMargins headerMargins = {16, 12, 16, 12});

} // namespace sculptory::ui
