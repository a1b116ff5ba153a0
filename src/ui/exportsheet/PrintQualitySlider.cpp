/*
 * Draws the print-detail track and turns every way of operating it into a request for a tier.
 * Clicks, drags, arrow keys and accessibility actions end in the `qualityPicked` signal and change
 * no tier themselves. The caller answers with `setQuality`, which stores the tier, slides the
 * thumb and notifies assistive technology. Painting and hit-testing share one geometry, worked out
 * afresh from the current width, so what is drawn and what can be clicked agree after a resize.
 */
#include "ui/exportsheet/PrintQualitySlider.h"

#include "ui/exportsheet/DestinationRules.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

namespace {
// Both values feed `nameRect` and the two size hints, so a change here moves the names and the
// widget's height together.
constexpr double kNamesGap = 7;
constexpr double kNamesHeight = 16;

// What assistive technology sees of the slider: one adjustable element named "Print detail"
// whose value is the tier's title, with increase and decrease actions and a numeric value
// (the tier's place) that screen readers and switch access can set.
class PrintQualityAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PrintQualityAccessible(PrintQualitySlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    PrintQualitySlider* slider() const { return static_cast<PrintQualitySlider*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        // Only the value is answered here; the name comes from the base class, which reads the
        // accessible name set in the slider's constructor.
        if (kind == QAccessible::Value)
            return tierTitle(slider()->quality());
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; } // the stops and names are one control

    QStringList actionNames() const override
    {
        // The base list is kept because it carries the focus action, which `doAction` hands back
        // to the base class.
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            slider()->increment();
        else if (name == decreaseAction())
            slider()->decrement();
        else
            QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == increaseAction())
            return {QStringLiteral("Right")};
        if (name == decreaseAction())
            return {QStringLiteral("Left")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    QVariant currentValue() const override { return place(); }
    // Asks for a tier like a click does, so the value reads back changed only once the caller has
    // called `setQuality`. Out-of-range numbers are clamped: with three tiers, 5 becomes 2 and -1
    // becomes 0.
    void setCurrentValue(const QVariant& value) override
    {
        const auto& tiers = slider()->tiers();
        const int wanted = std::clamp(value.toInt(), 0, int(tiers.size()) - 1);
        emit slider()->qualityPicked(tiers[std::size_t(wanted)]);
    }
    QVariant maximumValue() const override { return int(slider()->tiers().size()) - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

private:
    // Repeats the lookup of the slider's `index()`, which is private, and must keep the same
    // fallback to 0.
    int place() const
    {
        const auto& tiers = slider()->tiers();
        const auto found = std::find(tiers.begin(), tiers.end(), slider()->quality());
        return found == tiers.end() ? 0 : int(found - tiers.begin());
    }
};

// Qt offers every installed factory each object that needs an interface, so anything but this
// slider must get null for the search to go on.
QAccessibleInterface* accessibleSlider(const QString& className, QObject* object)
{
    if (className == QLatin1String(PrintQualitySlider::staticMetaObject.className()) && object && object->isWidgetType())
        return new PrintQualityAccessible(static_cast<PrintQualitySlider*>(object));
    return nullptr;
}

} // namespace

// Stops are inset by half a thumb so the thumb stays inside the track at both ends. With width
// 300, thumb 26 and three stops, the usable length is 274 and the centres are 13, 150 and 287.
double PrintSliderGeometry::stopX(int index) const
{
    const double fraction = count < 2 ? 0.0 : double(index) / double(count - 1);
    return thumb / 2 + usable() * fraction;
}

int PrintSliderGeometry::stopAt(double x) const
{
    // Undoes `stopX`: at width 300, x = 90 gives 77 / 274 = 0.28, times 2 is 0.56, so stop 1.
    // Positions beyond the end stops clamp to them, and `usable()` is at least 1, so the division
    // holds for a very narrow widget.
    const double t = std::clamp((x - thumb / 2) / usable(), 0.0, 1.0);
    const long k = std::lround(t * double(std::max(count - 1, 0)));
    return int(std::clamp<long>(k, 0, std::max(count - 1, 0)));
}

PrintQualitySlider::PrintQualitySlider(QWidget* parent, double trackHeight, double thumb)
    : QWidget(parent), m_trackHeight(trackHeight), m_thumb(thumb), m_move(new QVariantAnimation(this))
{
    // Before anything asks for the slider's accessible interface: the first one made is kept.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSlider);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("printQualitySlider"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Print detail"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_move->setDuration(280);
    m_move->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_thumbX = value.toDouble();
        update();
    });
    repaintWithTheme(this);
}

// Hides `QWidget::geometry()`: calls through this class get the stop layout, not the widget's
// rectangle.
PrintSliderGeometry PrintQualitySlider::geometry() const
{
    return {double(width()), m_thumb, int(m_tiers.size())};
}

int PrintQualitySlider::index() const
{
    const auto found = std::find(m_tiers.begin(), m_tiers.end(), m_quality);
    return found == m_tiers.end() ? 0 : int(found - m_tiers.begin());
}

void PrintQualitySlider::setQuality(core::PrintQuality quality)
{
    if (quality == m_quality)
        return;
    // Must be read before `m_quality` changes, since `index()` depends on it. A change during a
    // slide starts from where the thumb is now, not from the old stop.
    const double from = m_thumbX >= 0 ? m_thumbX : geometry().stopX(index());
    m_quality = quality;
    setAccessibleDescription(tierTitle(quality));
    const double to = geometry().stopX(index());
    m_move->stop();
    if (isVisible()) {
        m_move->setStartValue(from);
        m_move->setEndValue(to);
        m_move->start();
    } else {
        m_thumbX = to;
    }
    // Sent after the new tier is stored, so a client that queries the slider in response reads the
    // new value.
    QAccessibleValueChangeEvent event(this, tierTitle(quality));
    QAccessible::updateAccessibility(&event);
    update();
}

// Names get equal shares of the width: at 300 with three tiers, name 1 covers x from 100 to 200.
QRectF PrintQualitySlider::nameRect(int index) const
{
    const double share = double(width()) / double(std::max<std::size_t>(m_tiers.size(), 1));
    return {share * index, m_trackHeight + kNamesGap, share, kNamesHeight};
}

void PrintQualitySlider::increment()
{
    emit qualityPicked(m_tiers[std::size_t(std::min(index() + 1, int(m_tiers.size()) - 1))]);
}

void PrintQualitySlider::decrement()
{
    emit qualityPicked(m_tiers[std::size_t(std::max(index() - 1, 0))]);
}

QSize PrintQualitySlider::sizeHint() const
{
    return {300, int(m_trackHeight + kNamesGap + kNamesHeight)};
}

QSize PrintQualitySlider::minimumSizeHint() const
{
    return {int(m_thumb) + 2, int(m_trackHeight + kNamesGap + kNamesHeight)};
}

void PrintQualitySlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PrintSliderGeometry g = geometry();
    const int i = index();
    // The animated position counts only during a slide; at rest the centre comes from the current
    // width, so a resize moves the thumb with its stop.
    const double thumbX = (m_move->state() == QAbstractAnimation::Running && m_thumbX >= 0) ? m_thumbX : g.stopX(i);
    const double radius = m_trackHeight / 2;
    const QRectF track(0, 0, width(), m_trackHeight);

    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.setBrush(Theme::color(ThemeColor::inset));
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // The fill ends at the thumb's right edge, capped at the widget's width for sizes narrower
    // than the thumb.
    const QRectF fill(0, 0, std::min(thumbX + m_thumb / 2, double(width())), m_trackHeight);
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    QColor soft = Theme::color(ThemeColor::accent);
    soft.setAlphaF(0.45);
    gradient.setColorAt(0, soft);
    gradient.setColorAt(1, Theme::color(ThemeColor::accent));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(fill, radius, radius);

    QColor tick(Qt::white);
    tick.setAlphaF(0.55);
    painter.setBrush(tick);
    for (int k = 0; k < int(m_tiers.size()); ++k)
        painter.drawEllipse(QPointF(g.stopX(k), radius), 1.5, 1.5);

    const double diameter = m_dragging ? m_thumb + 3 : m_thumb;
    const double inset = m_dragging ? 7 : 8;
    const QPointF centre(thumbX, radius);
    QColor shadow(0, 0, 0, int(255 * 0.3));
    painter.setBrush(shadow);
    painter.drawEllipse(centre + QPointF(0, 1), diameter / 2 + (m_dragging ? 1.5 : 0.5), diameter / 2 + (m_dragging ? 1.5 : 0.5));
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, diameter / 2 - 0.5, diameter / 2 - 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(ThemeColor::accent));
    painter.drawEllipse(centre, diameter / 2 - inset, diameter / 2 - inset);

    for (int k = 0; k < int(m_tiers.size()); ++k) {
        QFont font = this->font();
        setTextSize(font, 10.5);
        font.setWeight(k == i ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(Theme::color(k == i ? ThemeColor::accent : ThemeColor::inkTertiary));
        // The outer names align with the track's ends because their stops lie near the edges, not
        // in the middle of their shares.
        Qt::Alignment align = Qt::AlignHCenter;
        if (k == 0)
            align = Qt::AlignLeft;
        else if (k == int(m_tiers.size()) - 1)
            align = Qt::AlignRight;
        painter.drawText(nameRect(k), align | Qt::AlignVCenter, tierTitle(m_tiers[std::size_t(k)]));
    }
}

void PrintQualitySlider::dragTo(double x)
{
    // Set before the tier check, so the thumb grows even when the press lands on the current stop.
    setDragging(true);
    const core::PrintQuality tier = m_tiers[std::size_t(geometry().stopAt(x))];
    // Moves within the current stop emit nothing, which keeps a drag from flooding the caller.
    if (tier != m_quality)
        emit qualityPicked(tier);
}

void PrintQualitySlider::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    update();
}

void PrintQualitySlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Remembered for the whole gesture, so a drag that began on the track goes on when the pointer
    // strays below it.
    m_pressOnTrack = event->position().y() <= m_trackHeight;
    if (m_pressOnTrack)
        dragTo(event->position().x());
}

void PrintQualitySlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressOnTrack && (event->buttons() & Qt::LeftButton))
        dragTo(event->position().x());
}

void PrintQualitySlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_pressOnTrack) {
        setDragging(false);
    } else {
        for (int k = 0; k < int(m_tiers.size()); ++k) {
            if (nameRect(k).contains(event->position()))
                emit qualityPicked(m_tiers[std::size_t(k)]); // written even when already chosen
        }
    }
    m_pressOnTrack = false;
}

void PrintQualitySlider::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        increment();
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        decrement();
    else
        QWidget::keyPressEvent(event);
}

} // namespace sculptory::ui

#include "moc_PrintQualitySlider.cpp"
