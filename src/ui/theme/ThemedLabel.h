#pragma once

#include "ui/theme/ThemeColorLabel.h"

namespace sculptory::ui {

// The label of every view: plain text in one theme colour that follows the appearance, at a
// size in the design's points (most views), or in a font of its own: pixelFont() for the
// settings and utility windows, whose texts were measured in pixels.
class ThemedLabel : public ThemeColorLabel {
    Q_OBJECT

public:
    ThemedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight = QFont::Normal,
                QWidget* parent = nullptr);
    ThemedLabel(const QString& text, const QFont& font, ThemeColor color, QWidget* parent = nullptr);

    // The system's fixed-width face at the present size, for figures that must not jitter.
    void setMonospaced(bool on);
    // One line shortened in the middle when it does not fit (file names, paths).
    void setElideMiddle(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_elideMiddle = false;
};

} // namespace sculptory::ui
