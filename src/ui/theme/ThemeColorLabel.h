#pragma once

#include "ui/theme/Theme.h"

#include <QLabel>

namespace sculptory::ui {

// A plain-text label in one theme colour that follows a change of appearance. Texts from
// outside (project and file names, log lines, engine notes) are shown as they stand, never
// read as markup. ThemedLabel gives it its size; a label that draws more derives from it.
class ThemeColorLabel : public QLabel {
    Q_OBJECT

public:
    ThemeColorLabel(const QString& text, ThemeColor color, QWidget* parent = nullptr);

    void setColor(ThemeColor color);
    ThemeColor color() const { return m_color; }

protected:
    // Sets the text colours from the theme; a label that draws more adds to this.
    virtual void appearanceChanged();
    void changeEvent(QEvent* event) override;

private:
    ThemeColor m_color;
};

// Every text size of the views is given in the design's points, drawn as that many
// device-independent pixels (the layouts were measured so). Qt on Linux draws a point as 96/72
// pixels, a third larger, which cut or wrapped text everywhere the widths were tight; this sets
// `font` to the design's size instead, never smaller than the least size that stays readable.
void setTextSize(QFont& font, qreal points);
// `base` at `points` and `weight`.
QFont sizedFont(QFont base, qreal points, QFont::Weight weight = QFont::Normal);
// The application font at `points` and `weight`.
QFont pointFont(qreal points, QFont::Weight weight = QFont::Normal);
// The application font (or the monospaced one) at `pixels` and `weight`.
QFont pixelFont(qreal pixels, QFont::Weight weight = QFont::Normal, bool monospace = false);

} // namespace sculptory::ui
