/*
 * Draws the small controls of the cutout tools and passes on what is chosen in them. A
 * SegmentedPicker paints an inset track, lays Segment buttons over it and lets a QButtonGroup,
 * keyed by each item's value, keep one of them checked. A click travels from the group into
 * m_selection and out through chosen, while setSelection moves the check without emitting chosen.
 * Colours are asked from Theme during painting, so a repaint is enough to follow a new appearance.
 * The free functions assemble a legend row, an icon button and the size slider for the parent they
 * are given.
 */
#include "ui/cutout/CutoutWidgets.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

namespace sculptory::ui::cutout {

namespace {

// One segment: the chosen one on the card colour with a strong hairline, the others bare.
class Segment : public QToolButton {
public:
    Segment(const QString& title, const QString& symbol, bool compact, QWidget* parent)
        : QToolButton(parent)
        , m_symbol(symbol)
    {
        setText(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // A mouse click does not take the keyboard focus, so single-key commands that need the
        // focus inside their scope still get their keys after a segment is clicked.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(title);
        QFont font = this->font();
        setTextSize(font, compact ? 11 : 12);
        font.setWeight(QFont::Medium);
        setFont(font);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(compact ? 22 : 26);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The icon is as wide as the text is high, plus a gap of 4. A title 40 wide in a font 14
        // high asks for 40 + 18 + 16 = 74, or 56 without a symbol.
        const int icon = m_symbol.isEmpty() ? 0 : metrics.height() + 4;
        return {metrics.horizontalAdvance(text()) + icon + 16, height()};
    }
    // Segments share a narrow column evenly rather than widen it.
    QSize minimumSizeHint() const override { return {24, height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The picker's own hairline covers the outermost unit of its edge. At 1.5 this box's
        // hairline runs from 1 to 2 and so lies just inside the track's line instead of over it.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(box, 5, 5);
            painter.fillPath(shape, Theme::color(ThemeColor::card));
            painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
            painter.drawPath(shape);
        }
        const QColor ink = Theme::color(isChecked() ? ThemeColor::ink : ThemeColor::inkSecondary);
        const QFontMetricsF metrics(font());
        const qreal iconSide = m_symbol.isEmpty() ? 0 : metrics.height();
        const qreal width = metrics.horizontalAdvance(text()) + (iconSide > 0 ? iconSide + 4 : 0);
        // Icon and text are centred as one group. In a segment 100 wide, an icon of 14 and a text
        // of 40 make 58, so the icon starts at 21 and the text at 39.
        qreal x = (this->width() - width) / 2;
        if (iconSide > 0) {
            Icons::icon(m_symbol, isChecked() ? ThemeColor::ink : ThemeColor::inkSecondary)
                .paint(&painter, QRectF(x, (height() - iconSide) / 2, iconSide, iconSide).toRect());
            x += iconSide + 4;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
};

// A key cap: the key in a small monospaced semibold type in an inset box with a hairline.
class KeyCap : public QWidget {
public:
    KeyCap(const QString& key, QWidget* parent)
        : QWidget(parent)
        , m_key(key)
    {
        QFont font(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        setTextSize(font, 10.5);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        // A fixed width makes the descriptions of stacked key rows start at the same x, whatever
        // the key's name.
        setFixedSize(40, QFontMetrics(font).height() + 4);
        setAccessibleName(key);
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(shape, Theme::color(ThemeColor::inset));
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(shape);
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(rect(), Qt::AlignCenter, m_key);
    }

private:
    QString m_key;
};

} // namespace

SegmentedPicker::SegmentedPicker(const QList<Item>& items, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Item& item : items) {
        auto* segment = new Segment(item.title, item.symbol, compact, this);
        // The item's value doubles as the button id, so values must differ within one picker. It
        // must not be -1 either: QButtonGroup takes that as a request to assign an id itself, and
        // m_selection uses it for nothing chosen.
        m_group->addButton(segment, item.value);
        row->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int value) {
        // Stored before the signal goes out, so a slot that reads selection() already gets the new
        // value.
        m_selection = value;
        emit chosen(value);
    });
    repaintWithTheme(this);
}

void SegmentedPicker::setSelection(int value)
{
    m_selection = value;
    // Pass the value of one of the items: for any other, button() returns null and the check stays
    // where it was.
    if (QAbstractButton* button = m_group->button(value))
        button->setChecked(true);
}

QAbstractButton* SegmentedPicker::segment(int value) const
{
    // Null when no item has this value.
    return m_group->button(value);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
    painter.fillPath(shape, Theme::color(ThemeColor::inset));
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.drawPath(shape);
}

QWidget* keyRow(const QString& key, const QString& description, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new KeyCap(key, row));
    auto* text = new ThemedLabel(description, 11.5, ThemeColor::inkSecondary, QFont::Normal, row);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

QPushButton* quietIconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    QPushButton* button = quietButton(QString(), symbol, 12, parent);
    button->setFixedWidth(34);
    button->setToolTip(help);
    // The button has no text, so the help is also what a screen reader announces.
    button->setAccessibleName(help);
    return button;
}

QSlider* brushSizeSlider(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(8, 120);
    slider->setFixedWidth(100);
    slider->setToolTip(QStringLiteral("Brush size"));
    slider->setAccessibleName(QStringLiteral("Brush size"));
    slider->setFocusPolicy(Qt::TabFocus);
    return slider;
}

} // namespace sculptory::ui::cutout

#include "moc_CutoutWidgets.cpp"
