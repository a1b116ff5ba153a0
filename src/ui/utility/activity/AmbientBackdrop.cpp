#include "ui/utility/activity/AmbientBackdrop.h"

#include "ui/theme/MotionPreference.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimeZone>

#include <algorithm>

#include <cmath>

namespace sculptory::ui {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// The field is smooth: a small picture scaled up costs a fraction of a full-size one.
constexpr int kFieldWidth = 96;
constexpr int kFieldHeight = 60;
// The waves drift slowly: between two redraws a tenth of a second apart the field moves by
// far less than one step of its colour, so it looks as smooth as at thirty a second. Each
// redraw repaints every view over the backdrop, so the third of the work matters.
constexpr int kRedrawMilliseconds = 100;

} // namespace

AmbientBackdrop::Look AmbientBackdrop::look(Mood mood, bool dark)
{
    Look look;
    switch (mood) {
    case Mood::idle: look = {0.23f, 0.49f, 0.76f, 0.10f}; break;
    case Mood::generating: look = {0.23f, 0.49f, 0.76f, 0.20f}; break;
    case Mood::success: look = {0.12f, 0.62f, 0.30f, 0.12f}; break;
    case Mood::failure: look = {0.84f, 0.28f, 0.25f, 0.10f}; break;
    }
    if (dark)
        look.intensity *= 1.9f;
    return look;
}

float AmbientBackdrop::timeArgument(const QDateTime& now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 milliseconds = reference.msecsTo(now);
    qint64 dayMilliseconds = milliseconds % (kSecondsPerDay * 1000);
    if (dayMilliseconds < 0)
        dayMilliseconds += kSecondsPerDay * 1000;
    return float(double(dayMilliseconds) / 1000.0);
}

QColor AmbientBackdrop::fieldColor(float x, float y, float width, float height, float t, const Look& look)
{
    // Three slow waves drifting across each other; their sum shapes where the tint gathers.
    const float u = width > 0 ? x / width : 0;
    const float v = height > 0 ? y / height : 0;
    const float a = std::sin(u * 3.1f + t * 0.21f) + std::sin(v * 2.3f - t * 0.17f);
    const float b = std::sin((u + v) * 2.7f + t * 0.13f + 1.3f);
    const float wave = 0.5f + 0.25f * (a * 0.5f + b) / 1.5f;
    const float glow = std::exp(-((u - 0.3f) * (u - 0.3f) + (v - 0.25f) * (v - 0.25f)) * 2.2f);
    const float strength = std::clamp(look.intensity * (0.45f * wave + 0.75f * glow), 0.0f, 1.0f);
    return QColor::fromRgbF(look.red, look.green, look.blue, strength);
}

AmbientBackdrop::AmbientBackdrop(Mood mood, QWidget* parent)
    : QWidget(parent)
    , m_mood(mood)
{
    setObjectName(QStringLiteral("ambientBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer.setInterval(kRedrawMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    repaintWithTheme(this);
    // The desktop's wish for less motion, now and whenever it changes.
    MotionPreference& motion = MotionPreference::instance();
    m_reduceMotion = motion.reduceMotion();
    connect(&motion, &MotionPreference::reduceMotionChanged, this, &AmbientBackdrop::setReduceMotion);
}

void AmbientBackdrop::setMood(Mood mood)
{
    if (mood == m_mood)
        return;
    m_mood = mood;
    updateTimer();
    update();
}

void AmbientBackdrop::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    updateTimer();
    update();
}

void AmbientBackdrop::updateTimer()
{
    // The waves move while a generation runs. At rest the field holds still (the frame drawn
    // when it was last painted): a window where nothing happens draws nothing, and every
    // redraw of the backdrop also recomposes the views over it, the 3D view among them.
    if (!m_reduceMotion && m_mood == Mood::generating && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void AmbientBackdrop::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void AmbientBackdrop::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void AmbientBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Look now = look(m_mood, Theme::instance().isDark());
    if (m_reduceMotion) {
        QColor tint = QColor::fromRgbF(now.red, now.green, now.blue);
        tint.setAlphaF(std::clamp(0.6 * now.intensity, 0.0, 1.0));
        QRadialGradient gradient(QPointF(width() * 0.3, height() * 0.25), 520);
        gradient.setColorAt(0, tint);
        gradient.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), gradient);
        return;
    }
    if (m_field.isNull())
        m_field = QImage(kFieldWidth, kFieldHeight, QImage::Format_ARGB32_Premultiplied);
    const float t = timeArgument(QDateTime::currentDateTimeUtc());
    for (int y = 0; y < kFieldHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_field.scanLine(y));
        for (int x = 0; x < kFieldWidth; ++x)
            line[x] = qPremultiply(fieldColor(float(x), float(y), kFieldWidth, kFieldHeight, t, now).rgba());
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_field);
}

} // namespace sculptory::ui

#include "moc_AmbientBackdrop.cpp"
