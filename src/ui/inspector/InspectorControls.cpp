#include "ui/inspector/InspectorControls.h"

#include "ui/shell/theme/Icons.h"
#include "ui/shell/theme/ThemeColorLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

namespace {

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A 1-point outline drawn inside the shape.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1)
{
    const qreal inset = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}


} // namespace

QLabel* themedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(pointFont(pointSize, weight));
    setThemeColor(label, color);
    return label;
}

namespace {

class IconLabel : public QLabel {
public:
    IconLabel(QString symbol, ThemeColor color, int side, QWidget* parent)
        : QLabel(parent), m_symbol(std::move(symbol)), m_color(color), m_side(side)
    {
        setMinimumSize(side, side);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect square = QStyle::alignedRect(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask
                                                                        ? alignment() | Qt::AlignVCenter
                                                                        : Qt::AlignCenter,
                                                 QSize(m_side, m_side), rect());
        Icons::icon(m_symbol, m_color).paint(&painter, square);
    }

private:
    QString m_symbol;
    ThemeColor m_color;
    int m_side;
};

} // namespace

QLabel* iconLabel(const QString& symbol, ThemeColor color, int side, QWidget* parent)
{
    return new IconLabel(symbol, color, side, parent);
}

void setThemeColor(QLabel* label, ThemeColor color)
{
    const auto apply = [label, color] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::color(color));
        palette.setColor(QPalette::Text, Theme::color(color));
        label->setPalette(palette);
    };
    apply();
    QObject::connect(&Theme::instance(), &Theme::changed, label, apply);
}

// --- SegmentedControl ----------------------------------------------------------------------

SegmentedControl::SegmentedControl(std::vector<Item> items, bool compact, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SegmentedControl::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    update();
}

int SegmentedControl::selectedIndex() const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].value == m_selection)
            return int(i);
    return -1;
}

QFont SegmentedControl::titleFont() const
{
    return pointFont(m_compact ? 11 : 12, QFont::DemiBold);
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    int width = 6;
    for (const Item& item : m_items)
        width += metrics.horizontalAdvance(item.title) + (item.icon.isEmpty() ? 0 : 18) + 16;
    const int height = metrics.height() + 2 * (m_compact ? 5 : 7) + 6;
    return {width, height};
}

QSize SegmentedControl::minimumSizeHint() const
{
    return {6 + int(m_items.size()) * 24, sizeHint().height()};
}

QRect SegmentedControl::segmentRect(int index) const
{
    const int count = int(m_items.size());
    if (index < 0 || index >= count)
        return {};
    const int gap = m_compact ? 2 : 3;
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    const double width = double(inner.width() - gap * (count - 1)) / count;
    const int left = inner.left() + int(std::round(index * (width + gap)));
    const int right = inner.left() + int(std::round(index * (width + gap) + width));
    return QRect(left, inner.top(), right - left, inner.height());
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect();
    painter.fillPath(rounded(outer, 9), Theme::color(ThemeColor::inset));
    strokeInside(painter, outer, 9, Theme::color(ThemeColor::hairlineStrong));
    const QFont font = titleFont();
    for (int i = 0; i < int(m_items.size()); ++i) {
        const Item& item = m_items[std::size_t(i)];
        const QRect segment = segmentRect(i);
        const bool selected = item.value == m_selection;
        if (selected)
            painter.fillPath(rounded(segment, 7), Theme::color(ThemeColor::accent));
        const QColor ink = selected ? QColor(Qt::white) : Theme::color(ThemeColor::inkSecondary);
        const QRect label = segment.adjusted(m_compact ? 2 : 0, 0, m_compact ? -2 : 0, 0);
        QFont shown = font;
        const int iconSide = item.icon.isEmpty() ? 0 : (m_compact ? 12 : 13);
        const int spacing = item.icon.isEmpty() ? 0 : 5;
        int textWidth = QFontMetrics(shown).horizontalAdvance(item.title);
        const int room = label.width() - iconSide - spacing - 4;
        if (textWidth > room && textWidth > 0) { // shrink to 80 % before cutting
            shown.setPointSizeF(font.pointSizeF() * std::max(0.8, double(room) / textWidth));
            textWidth = QFontMetrics(shown).horizontalAdvance(item.title);
        }
        const QString text = QFontMetrics(shown).elidedText(item.title, Qt::ElideRight, std::max(0, room));
        textWidth = std::min(textWidth, std::max(0, room));
        const int total = iconSide + spacing + textWidth;
        int x = label.left() + (label.width() - total) / 2;
        if (iconSide > 0) {
            const QIcon icon = Icons::icon(item.icon, selected ? ThemeColor::card : ThemeColor::inkSecondary);
            if (selected) {
                QPixmap pixmap = icon.pixmap(iconSide, iconSide);
                QPainter tint(&pixmap);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(pixmap.rect(), Qt::white);
                tint.end();
                painter.drawPixmap(QRect(x, label.center().y() - iconSide / 2, iconSide, iconSide), pixmap);
            } else {
                icon.paint(&painter, QRect(x, label.center().y() - iconSide / 2, iconSide, iconSide));
            }
            x += iconSide + spacing;
        }
        painter.setFont(shown);
        painter.setPen(ink);
        painter.drawText(QRect(x, label.top(), textWidth + 2, label.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            const QVariant value = m_items[std::size_t(i)].value;
            setSelection(value);
            emit activated(value);
            return;
        }
    }
}

// --- DropdownField -------------------------------------------------------------------------

DropdownField::DropdownField(std::vector<Option> options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &DropdownField::toggleList);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void DropdownField::setSelection(const QVariant& value)
{
    if (m_selection == value)
        return;
    m_selection = value;
    update();
}

QString DropdownField::currentTitle() const
{
    for (const Option& option : m_options)
        if (option.value == m_selection)
            return option.title;
    return {};
}

QSize DropdownField::sizeHint() const
{
    return {160, QFontMetrics(pointFont(12)).height() + 12};
}

void DropdownField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect(), 8), Theme::color(ThemeColor::card));
    strokeInside(painter, rect(), 8, Theme::color(ThemeColor::hairlineStrong));
    const QRect inner = rect().adjusted(9, 6, -9, -6);
    const QIcon chevron = Icons::icon(QStringLiteral("chevron.up.chevron.down"), ThemeColor::inkTertiary);
    chevron.paint(&painter, QRect(inner.right() - 10, inner.center().y() - 5, 11, 11));
    painter.setFont(pointFont(12));
    painter.setPen(Theme::color(ThemeColor::ink));
    const QRect title = inner.adjusted(0, 0, -16, 0);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(currentTitle(), Qt::ElideRight, title.width()));
}

void DropdownField::toggleList()
{
    if (m_popup) {
        m_popup->close();
        return;
    }
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("dropdownList"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(1);
    for (const Option& option : m_options) {
        const bool marked = option.value == m_selection;
        auto* row = new QPushButton(popup);
        row->setFlat(true);
        row->setMinimumWidth(130);
        row->setText(option.title);
        row->setFont(pointFont(12));
        if (marked)
            row->setIcon(Icons::icon(QStringLiteral("checkmark"), ThemeColor::accent));
        row->setLayoutDirection(Qt::RightToLeft); // the checkmark at the trailing edge
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; border: none; color: %1; }"
                                          "QPushButton:hover { background: %2; border-radius: 6px; }")
                               .arg(Theme::color(marked ? ThemeColor::accent : ThemeColor::ink).name(),
                                    Theme::color(ThemeColor::inset).name()));
        connect(row, &QPushButton::clicked, this, [this, value = option.value] {
            setSelection(value);
            emit activated(value);
            if (m_popup)
                m_popup->close();
        });
        layout->addWidget(row);
    }
    m_popup = popup;
    connect(popup, &QObject::destroyed, this, [this] { m_popup = nullptr; });
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height() + 2)));
    popup->show();
}

// --- InspectorPane -------------------------------------------------------------------------

namespace {

// Fades the top and bottom 22 points of the scrolling part into the panel.
class EdgeFade : public QWidget {
public:
    explicit EdgeFade(QScrollArea* area) : QWidget(area), m_area(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The viewport's own resize comes after its geometry is final (the scroll area's
        // comes before it lays the viewport out).
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_area->viewport()->geometry());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        constexpr int fade = 22;
        QPainter painter(this);
        const QColor panel = Theme::color(ThemeColor::panel);
        QColor clear = panel;
        clear.setAlpha(0);
        QLinearGradient top(0, 0, 0, fade);
        top.setColorAt(0, panel);
        top.setColorAt(1, clear);
        painter.fillRect(QRect(0, 0, width(), fade), top);
        QLinearGradient bottom(0, height() - fade, 0, height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, panel);
        painter.fillRect(QRect(0, height() - fade, width(), fade), bottom);
    }

private:
    QScrollArea* m_area;
};

} // namespace

InspectorPane::InspectorPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(14, 22, 14, 22);
    m_content->setSpacing(16);
    m_content->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(body);
    new EdgeFade(m_scroll);
    layout->addWidget(m_scroll, 1);
    auto* footer = new QWidget(this);
    m_footer = new QVBoxLayout(footer);
    m_footer->setContentsMargins(14, 0, 14, 0);
    layout->addWidget(footer);
}

void InspectorPane::clearContent()
{
    while (QLayoutItem* item = m_content->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// --- InspectorSection, InspectorCard -------------------------------------------------------

InspectorSection::InspectorSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* caption = themedLabel(title.toUpper(), 10, ThemeColor::inkTertiary, QFont::DemiBold, this);
    QFont font = caption->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(font);
    layout->addWidget(caption);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(8);
    layout->addLayout(m_content);
}

InspectorCard::InspectorCard(QWidget* parent, int margin, int spacing, qreal radius) : QFrame(parent), m_radius(radius)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(margin, margin, margin, margin);
    m_content->setSpacing(spacing);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void InspectorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect(), m_radius), Theme::color(ThemeColor::card));
    strokeInside(painter, rect(), m_radius, Theme::color(ThemeColor::hairlineStrong));
}

// --- SliderRow -----------------------------------------------------------------------------

SliderRow::SliderRow(const QString& title, double minimum, double maximum, const char* format, double scale,
                     QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_format(format), m_scale(scale), m_value(minimum)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QHBoxLayout;
    caption->addWidget(themedLabel(title, 11, ThemeColor::inkSecondary, QFont::Normal, this));
    caption->addStretch(1);
    m_readout = themedLabel({}, 10, ThemeColor::inkTertiary, QFont::Normal, this);
    QFont mono = m_readout->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_readout->setFont(mono);
    caption->addWidget(m_readout);
    layout->addLayout(caption);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSteps);
    m_slider->setAccessibleName(title);
    layout->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        const double value = m_minimum + (m_maximum - m_minimum) * double(step) / kSteps;
        const int shown = int(std::lround((m_value - m_minimum) / (m_maximum - m_minimum) * kSteps));
        if (step == shown)
            return; // the slider only followed setValue
        m_value = value;
        refresh();
        emit valueEdited(value);
    });
    refresh();
}

void SliderRow::setValue(double value)
{
    m_value = value;
    refresh();
}

void SliderRow::slideTo(double value)
{
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    m_slider->setValue(int(std::lround((clamped - m_minimum) / (m_maximum - m_minimum) * kSteps)));
}

QString SliderRow::format(const char* format, double value)
{
    // Formatted without the C locale's decimal separator: asprintf is Qt's own.
    return QString::asprintf(format, value);
}

QString SliderRow::readout() const
{
    return format(m_format, m_value * m_scale);
}

void SliderRow::refresh()
{
    m_readout->setText(readout());
    const QSignalBlocker block(m_slider);
    const double share = (std::clamp(m_value, m_minimum, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    m_slider->setValue(int(std::lround(share * kSteps)));
}

// --- ToggleSwitch, ToggleRow ---------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? Theme::color(ThemeColor::accent) : Theme::color(ThemeColor::inset);
    if (!isEnabled())
        fill.setAlphaF(0.45);
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

ToggleRow::ToggleRow(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(themedLabel(title, 11.5, ThemeColor::ink, QFont::Normal, this));
    layout->addStretch(1);
    m_toggle = new ToggleSwitch(this);
    m_toggle->setAccessibleName(title);
    layout->addWidget(m_toggle);
}

} // namespace sculptory::ui
