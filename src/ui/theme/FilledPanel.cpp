/*
 * Paints the whole widget in one theme colour, looked up again at each paint rather than kept
 * resolved.
 */
#include "ui/theme/FilledPanel.h"

#include <QPainter>

namespace sculptory::ui {

FilledPanel::FilledPanel(ThemeColor fill, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
{
    repaintWithTheme(this);
}

void FilledPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::color(m_fill));
}

} // namespace sculptory::ui

#include "moc_FilledPanel.cpp"
