/*
 * Lays out a row of buttons that share one selected value and paints each according to whether its
 * item's value matches. A click goes through the group, which stores the value, updates the pills
 * and then emits activated(); setSelection() called from outside changes the same state without
 * that signal. The m_items and m_pills lists run in parallel, so an index into one is valid for
 * the other. Each pill works out its font size from its current width when painted, and reports
 * its selected state to assistive technology through its own accessible interface.
 */
#include "ui/theme/PillGroup.h"

#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

namespace {

constexpr int kSpacing = 6;
constexpr int kHorizontalMargin = 4;
constexpr int kVerticalMargin = 6;
constexpr qreal kCornerRadius = 8;
constexpr qreal kTextPoints = 11;
constexpr double kSmallestScale = 0.7;

// What assistive technology sees of a pill: a button named by its title that says whether
// it is the selected one.
class PillAccessible : public QAccessibleWidget {
public:
    explicit PillAccessible(PillButton* pill) : QAccessibleWidget(pill, QAccessible::Button) {}

    PillButton* pill() const { return static_cast<PillButton*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        // A name set with setAccessibleName() wins; the title stands in only when there is none.
        if (kind == QAccessible::Name && pill()->accessibleName().isEmpty())
            return pill()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = pill()->isSelected();
        return state;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            pill()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt asks its installed factories in turn, so returning null for other classes lets another
// factory or Qt's own answer for them.
QAccessibleInterface* accessiblePill(const QString& className, QObject* object)
{
    if (className == QLatin1String(PillButton::staticMetaObject.className()) && object && object->isWidgetType())
        return new PillAccessible(static_cast<PillButton*>(object));
    return nullptr;
}

} // namespace

// ---- PillGroup ------------------------------------------------------------------------

PillGroup::PillGroup(std::vector<Item> items, QWidget* parent) : QWidget(parent), m_items(std::move(items))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto* pill = new PillButton(m_items[i].title, this);
        connect(pill, &QAbstractButton::clicked, this, [this, i] {
            const QVariant value = m_items[i].value;
            setSelection(value);
            emit activated(value);
        });
        m_pills.append(pill);
    }
    placePills();
}

void PillGroup::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    // Items with equal values would all be selected here, while selectedIndex() reports only the
    // first, so a single selection needs distinct values.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_pills[qsizetype(i)]->setSelected(m_items[i].value == m_selection);
}

int PillGroup::selectedIndex() const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].value == m_selection)
            return int(i);
    return -1;
}

PillButton* PillGroup::pill(int index) const
{
    return index >= 0 && index < m_pills.size() ? m_pills[index] : nullptr;
}

QSize PillGroup::sizeHint() const
{
    // Gaps lie only between pills; the max keeps an empty row at 0 instead of -6.
    int width = kSpacing * std::max(0, int(m_pills.size()) - 1);
    int height = 0;
    for (const PillButton* pill : m_pills) {
        width += pill->sizeHint().width();
        height = std::max(height, pill->sizeHint().height());
    }
    return {width, height};
}

QSize PillGroup::minimumSizeHint() const
{
    int width = kSpacing * std::max(0, int(m_pills.size()) - 1);
    for (const PillButton* pill : m_pills)
        width += pill->minimumSizeHint().width();
    return {width, sizeHint().height()};
}

void PillGroup::resizeEvent(QResizeEvent*)
{
    placePills();
}

// Every pill is equally flexible: they share the row's width, whatever their titles.
void PillGroup::placePills()
{
    const int count = int(m_pills.size());
    if (count == 0)
        return;
    // What the gaps leave is divided evenly: 3 pills in a width of 312 get (312 - 12) / 3 = 100
    // each.
    const double share = double(width() - kSpacing * (count - 1)) / count;
    const int height = sizeHint().height();
    const int top = (this->height() - height) / 2;
    double x = 0;
    for (PillButton* pill : m_pills) {
        // Both edges are rounded from the running position and the width is their difference, so
        // rounding errors do not pile up. With 3 pills in a width of 100 the share is 29.33: the
        // left edges fall at 0, 35 and 71, the widths are 29, 30 and 29, and the last pill ends at
        // 100.
        const int left = int(std::round(x));
        x += share;
        pill->setGeometry(left, top, std::max(0, int(std::round(x)) - left), height);
        x += kSpacing;
    }
}

// ---- PillButton -----------------------------------------------------------------------

PillButton::PillButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    // Before anything asks for a pill's accessible interface: the first one made is kept.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessiblePill);
        return true;
    }();
    (void)factoryInstalled;
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

void PillButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    // The event says which state changed, not its new value; a client reads that from
    // PillAccessible::state(), so m_selected must already be set.
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State changed;
        changed.selected = true;
        return changed;
    }());
    QAccessible::updateAccessibility(&event);
}

QFont PillButton::labelFont() const
{
    return pointFont(kTextPoints, m_selected ? QFont::DemiBold : QFont::Normal);
}

int PillButton::textRoom() const
{
    return std::max(0, width() - 2 * kHorizontalMargin);
}

QFont PillButton::shownFont() const
{
    QFont font = labelFont();
    const double points = font.pointSizeF();
    const int room = textRoom();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
    // An empty title has no width and leaves here too, which keeps the division below from
    // dividing by zero.
    if (textWidth <= room || textWidth <= 0)
        return font;
    // Hinted text does not narrow in proportion to its size, so step down until it fits or
    // reaches the smallest size.
    double scale = std::max(kSmallestScale, double(room) / textWidth);
    // The first guess is proportional: text 60 wide in a room of 50 starts at a scale of 0.83,
    // about 9.2 points. Each pass then takes off 0.01, and the floor of 0.7 is 7.7 points.
    font.setPointSizeF(points * scale);
    while (scale > kSmallestScale && QFontMetricsF(font).horizontalAdvance(text()) > room) {
        scale = std::max(kSmallestScale, scale - 0.01);
        font.setPointSizeF(points * scale);
    }
    return font;
}

QString PillButton::shownText() const
{
    return QFontMetricsF(shownFont()).elidedText(text(), Qt::ElideRight, textRoom());
}

QSize PillButton::sizeHint() const
{
    // Measured in semibold even while unselected, so that selecting a pill does not change its
    // size hint and shift the layout.
    const QFontMetrics metrics(pointFont(kTextPoints, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalMargin, metrics.height() + 2 * kVerticalMargin};
}

QSize PillButton::minimumSizeHint() const
{
    // Room for the margins and a lone ellipsis, so a long title never stops the row from
    // shrinking.
    return {2 * kHorizontalMargin + QFontMetrics(labelFont()).horizontalAdvance(QStringLiteral("\u2026")),
            sizeHint().height()};
}

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.fillPath(roundedPath(box, kCornerRadius), Theme::color(m_selected ? ThemeColor::accent : ThemeColor::card));
    if (!m_selected)
        strokeInside(painter, box, kCornerRadius, Theme::color(ThemeColor::hairlineStrong));
    painter.setFont(shownFont());
    painter.setPen(m_selected ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary));
    painter.drawText(rect().adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin),
                     Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

} // namespace sculptory::ui

#include "moc_PillGroup.cpp"
