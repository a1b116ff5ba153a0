/*
 * Builds the common top of a dialog, a header row above a hairline, and hands back the column for
 * the caller to fill.
 */
#include "ui/theme/SheetColumn.h"

#include "ui/theme/HairlineRule.h"
#include "ui/theme/RoundGlyphButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sculptory::ui {

QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, QMargins headerMargins)
{
    auto* column = new QVBoxLayout(sheet);
    // No margins or spacing here, so the hairline reaches both sides of the sheet; the content has
    // to bring its own padding.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerMargins);
    header->addWidget(new ThemedLabel(title, pixelFont(14, QFont::DemiBold), ThemeColor::ink, sheet));
    header->addStretch(1);
    auto* close = new RoundGlyphButton(RoundGlyphButton::Kind::close, sheet);
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new HairlineRule(sheet));
    return column;
}

} // namespace sculptory::ui
