/*
 * Draws one line of monospace text and, when it is wider than its limit, slides it back and forth
 * inside the widget's clip. A new text, a new limit, a show event or a changed motion preference
 * leads to animate(), which drops the running animation and builds another from the current
 * measurements. The animation only moves m_shift and asks for a repaint; paintEvent() draws the
 * text at that offset.
 */
#include "ui/result/MarqueeText.h"

#include "ui/theme/MotionPreference.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

MarqueeText::MarqueeText(const QString& text, qreal maxWidth, qreal pointSize, ThemeColor color, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxWidth(maxWidth), m_color(color)
{
    m_font = QApplication::font();
    setTextSize(m_font, pointSize);
    m_font.setFamily(QStringLiteral("monospace"));
    m_font.setStyleHint(QFont::Monospace);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintWithTheme(this);
    connect(&MotionPreference::instance(), &MotionPreference::reduceMotionChanged, this, [this] {
        // A hidden line can wait, because showEvent() restarts it.
        if (isVisible())
            animate();
    });
}

// Defined here because the unique_ptr needs the complete QSequentialAnimationGroup to delete it.
MarqueeText::~MarqueeText() = default;

void MarqueeText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    animate();
}

void MarqueeText::setMaxWidth(qreal maxWidth)
{
    // Callers may repeat the same limit on every layout pass; going on would restart the sweep
    // each time.
    if (qFuzzyCompare(m_maxWidth, maxWidth))
        return;
    m_maxWidth = maxWidth;
    updateGeometry();
    animate();
}

qreal MarqueeText::textWidth() const
{
    return QFontMetricsF(m_font).horizontalAdvance(m_text);
}

bool MarqueeText::isTooWide() const
{
    return textWidth() > m_maxWidth + 1;
}

double MarqueeText::sweepSeconds() const
{
    if (!isTooWide() || MotionPreference::instance().reduceMotion())
        return 0;
    const double excess = textWidth() - m_maxWidth;
    // An excess of 110 points takes 5 s; below 55 points the 2.5 s floor applies.
    return excess > 1 ? std::max(excess / 22.0, 2.5) : 0;
}

bool MarqueeText::isSweeping() const
{
    // Also true during the opening pause, since the group exists from animate() on.
    return m_motion != nullptr;
}

QSize MarqueeText::sizeHint() const
{
    const qreal width = isTooWide() ? m_maxWidth : textWidth();
    return {int(std::ceil(width)), int(std::ceil(QFontMetricsF(m_font).height()))};
}

void MarqueeText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    animate();
}

void MarqueeText::animate()
{
    // Destroying the group deletes its legs too, so no old leg can write m_shift after the reset.
    m_motion.reset();
    m_shift = 0;
    update();
    const double seconds = sweepSeconds();
    if (seconds <= 0)
        return;
    const double excess = textWidth() - m_maxWidth;
    m_motion = std::make_unique<QSequentialAnimationGroup>();
    m_motion->addAnimation(new QPauseAnimation(1200));
    auto* sweep = new QSequentialAnimationGroup;
    for (const bool forward : {true, false}) {
        auto* leg = new QVariantAnimation;
        leg->setStartValue(forward ? 0.0 : -excess);
        leg->setEndValue(forward ? -excess : 0.0);
        leg->setDuration(int(seconds * 1000));
        leg->setEasingCurve(QEasingCurve::InOutQuad);
        connect(leg, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shift = value.toReal();
            update();
        });
        sweep->addAnimation(leg);
    }
    // Only the inner group loops, so the pause plays once per restart.
    sweep->setLoopCount(-1);
    m_motion->addAnimation(sweep);
    m_motion->start();
}

void MarqueeText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setFont(m_font);
    painter.setPen(Theme::color(m_color));
    const qreal offset = isTooWide() && !MotionPreference::instance().reduceMotion() ? m_shift : 0;
    painter.drawText(QPointF(offset, QFontMetricsF(m_font).ascent()), m_text);
}

} // namespace sculptory::ui

#include "moc_MarqueeText.cpp"
