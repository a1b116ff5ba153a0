#pragma once

#include "ui/theme/Theme.h"

#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class QSequentialAnimationGroup;

namespace sculptory::ui {

// One line of text in at most `maxWidth` points. A line that does not fit is cut there and,
// unless the desktop asks for less motion (MotionPreference), rests 1.2 s at its start and then slides from side to side,
// max(excess / 22, 2.5) s each way, so that every part of it comes into view.
class MarqueeText : public QWidget {
    Q_OBJECT

public:
    MarqueeText(const QString& text, qreal maxWidth, qreal pointSize, ThemeColor color, QWidget* parent = nullptr);
    ~MarqueeText() override;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setMaxWidth(qreal maxWidth);
    qreal textWidth() const;
    bool isTooWide() const;
    // Seconds of one sweep; 0 when the line does not move.
    double sweepSeconds() const;
    bool isSweeping() const;
    qreal shift() const { return m_shift; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void animate();

    QString m_text;
    qreal m_maxWidth;
    ThemeColor m_color;
    QFont m_font;
    qreal m_shift = 0;
    std::unique_ptr<QSequentialAnimationGroup> m_motion;
};

} // namespace sculptory::ui
