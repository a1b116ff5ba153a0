#include "ui/generate/GenerateWidgets.h"

#include "ui/shell/theme/Icons.h"
#include "ui/shell/theme/SmallViews.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QToolButton>

namespace sculptory::ui::generate {

ThemedLabel::ThemedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight, QWidget* parent)
    : ui::ThemeColorLabel(text, color, parent)
{
    setFont(sizedFont(font(), pointSize, weight));
}

void ThemedLabel::setMonospaced(bool on)
{
    QFont f = font();
    if (on)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    f.setStyleHint(on ? QFont::Monospace : QFont::AnyStyle);
    setFont(f);
}

void ThemedLabel::setElideMiddle(bool on)
{
    m_elideMiddle = on;
    if (on) {
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    update();
}

void ThemedLabel::paintEvent(QPaintEvent* event)
{
    if (!m_elideMiddle) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(Theme::color(color()));
    painter.setFont(font());
    const QRect r = contentsRect();
    painter.drawText(r, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
}

SymbolLabel::SymbolLabel(const QString& symbol, ThemeColor color, int size, int frame, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
    , m_frame(frame > 0 ? frame : size)
{
    setFixedSize(sizeHint());
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void SymbolLabel::setSymbol(const QString& symbol, ThemeColor color)
{
    m_symbol = symbol;
    m_color = color;
    update();
}

QSize SymbolLabel::sizeHint() const
{
    return {m_frame, std::max(m_frame, m_size)};
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    if (m_white) {
        const QPixmap pixmap = Icons::icon(m_symbol, m_color).pixmap(square.size(), devicePixelRatioF(), QIcon::Selected);
        painter.drawPixmap(square, pixmap);
        return;
    }
    Icons::icon(m_symbol, m_color).paint(&painter, square);
}

LinkButton::LinkButton(const QString& text, qreal pointSize, QWidget* parent)
    : QPushButton(text, parent)
{
    QFont f = font();
    f.setPointSizeF(pointSize);
    setFont(f);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(fontMetrics().horizontalAdvance(text) + 4, fontMetrics().height() + 4);
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::color(isDown() ? ThemeColor::accentDeep : (isEnabled() ? ThemeColor::accent : ThemeColor::inkTertiary)));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

SymbolButton::SymbolButton(const QString& symbol, ThemeColor color, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize SymbolButton::sizeHint() const
{
    return {m_size + 6, m_size + 6};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    Icons::icon(m_symbol, m_color).paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void drawAspectFit(QPainter& painter, const QRectF& area, const QImage& image, qreal opacity)
{
    if (image.isNull() || area.isEmpty())
        return;
    const QSizeF size = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const qreal before = painter.opacity();
    painter.setOpacity(before * opacity);
    painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    painter.setOpacity(before);
}

ImageStage::ImageStage(QWidget* parent)
    : QWidget(parent)
{
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ImageStage::present(bool checkerboard, const QImage& image, qreal opacity)
{
    m_checkerboard = checkerboard;
    m_image = image;
    m_opacity = opacity;
    update();
}

void ImageStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setClipPath(shape);
    if (m_checkerboard)
        Checkerboard::paint(painter, rect(), 9);
    else
        painter.fillRect(rect(), Theme::color(ThemeColor::inset));
    drawAspectFit(painter, QRectF(rect()).adjusted(20, 20, -20, -20), m_image, m_opacity);
    painter.setClipping(false);
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

FilledBox::FilledBox(ThemeColor fill, qreal radius, qreal opacity, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
    , m_opacity(opacity)
{
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void FilledBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::color(m_fill);
    fill.setAlphaF(fill.alphaF() * m_opacity);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(m_outline ? QPen(Theme::color(*m_outline), 1) : Qt::NoPen);
    painter.drawRoundedRect(r, m_radius, m_radius);
}

PanelColumn::PanelColumn(QWidget* parent)
    : QWidget(parent)
{
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void PanelColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panel));
    painter.fillRect(QRect(0, 0, 1, height()), Theme::color(ThemeColor::hairline));
}

NoticeBox::NoticeBox(const QString& text, const QString& symbol, QWidget* parent)
    : FilledBox(ThemeColor::warning, 7, 0.1, parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto* icon = new SymbolLabel(symbol, ThemeColor::warning, 13);
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = new ThemedLabel(text, 10.5, ThemeColor::warning);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

QString NoticeBox::text() const
{
    return m_text->text();
}

SegmentedControl::SegmentedControl(const QList<Item>& items, const QString& selection, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
    , m_selection(selection)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(items[i].title);
        button->setCheckable(true);
        button->setChecked(items[i].value == selection);
        button->setAutoRaise(false);
        button->setProperty("segmentValue", items[i].value);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = button->font();
        f.setPointSizeF(compact ? 11 : 12);
        button->setFont(f);
        button->setMinimumHeight(compact ? 22 : 26);
        const QString position = items.size() == 1 ? "only" : i == 0 ? "first" : i == items.size() - 1 ? "last" : "middle";
        button->setObjectName(QStringLiteral("segment-") + position);
        m_group->addButton(button, int(i));
        row->addWidget(button);
    }
    auto restyle = [this] {
        const QString accent = Theme::color(ThemeColor::accentSoft).name(QColor::HexArgb);
        const QString card = Theme::color(ThemeColor::card).name(QColor::HexArgb);
        const QString line = Theme::color(ThemeColor::hairlineStrong).name(QColor::HexArgb);
        const QString ink = Theme::color(ThemeColor::ink).name(QColor::HexArgb);
        const QString accentInk = Theme::color(ThemeColor::accent).name(QColor::HexArgb);
        setStyleSheet(QStringLiteral(
            "QToolButton { background: %1; color: %4; border: 1px solid %3; border-left: none; padding: 2px 8px; }"
            "QToolButton:checked { background: %2; color: %5; font-weight: 600; }"
            "QToolButton#segment-first, QToolButton#segment-only { border-left: 1px solid %3;"
            " border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
            "QToolButton#segment-last, QToolButton#segment-only { border-top-right-radius: 6px;"
            " border-bottom-right-radius: 6px; }")
                          .arg(card, accent, line, ink, accentInk));
    };
    restyle();
    connect(&Theme::instance(), &Theme::changed, this, restyle);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit chosen(m_items[id].value); });
    setAccessibleName(QString());
}

QStringList SegmentedControl::titles() const
{
    QStringList result;
    for (const Item& item : m_items)
        result.append(item.title);
    return result;
}

QAbstractButton* SegmentedControl::segment(const QString& value) const
{
    for (QAbstractButton* button : m_group->buttons())
        if (button->property("segmentValue").toString() == value)
            return button;
    return nullptr;
}

} // namespace sculptory::ui::generate
