/*
 * Supplies the pieces an export page is put together from: painted cards and swatches, a footer
 * with its actions, a two-column page and a captioned field. Cards and swatches draw themselves
 * from a selected flag that their owner sets; a click does not change it here. The footer keeps
 * the full summary but shows a shortened copy, and passes presses on through signals or the close
 * callback. The page places a live preview it does not own: placeLivePreview switches the left
 * column between two arrangements, and the destructor hands the preview back before the child
 * widgets are deleted.
 */
#include "ui/exportpanels/PanelWidgets.h"

#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ReturnKey.h"
#include "ui/theme/ScrollEdgeFade.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {

// A small spinning arc, the footer's working indicator.
class Spinner : public QWidget {
public:
    // Each tick turns the arc by 30 degrees, so a full turn takes 12 ticks of 80 ms, or 960 ms;
    // the modulo takes 330 back to 0.
    explicit Spinner(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(16, 16);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only between the show and hide events, so a hidden spinner causes no
    // repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The negated start makes the arc turn clockwise, and the 270 degree span leaves a quarter
        // open.
        painter.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

// MARK: CardButton

CardButton::CardButton(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_subtitle(subtitle)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

void CardButton::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    // The width hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
}

void CardButton::setSubtitle(const QString& subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    update();
}

void CardButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize CardButton::sizeHint() const
{
    // The wider of the two lines sets the width, with 8 to spare on either side. These fonts must
    // stay the same as those in paintEvent, or the hint no longer fits the text.
    const QFontMetrics title(pointFont(11.5, QFont::DemiBold));
    const QFontMetrics subtitle(pointFont(9.5));
    return {std::max(title.horizontalAdvance(text()), subtitle.horizontalAdvance(m_subtitle)) + 16,
            title.height() + subtitle.height() + 14};
}

QSize CardButton::minimumSizeHint() const
{
    // Lets a layout squeeze the card below its text width; paintEvent then elides both lines.
    return {10, sizeHint().height()};
}

void CardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the box is inset by half the pen's width, 1 for the
    // selected line of 2 and 0.5 for the line of 1. Otherwise the widget's edge would cut off part
    // of the stroke.
    const QRectF box = QRectF(rect()).adjusted(m_selected ? 1 : 0.5, m_selected ? 1 : 0.5, m_selected ? -1 : -0.5,
                                               m_selected ? -1 : -0.5);
    painter.setBrush(Theme::color(m_selected ? ThemeColor::accentSoft : ThemeColor::card));
    painter.setPen(QPen(Theme::color(m_selected ? ThemeColor::accent : ThemeColor::hairlineStrong), m_selected ? 2 : 1));
    painter.drawRoundedRect(box, 8, 8);
    // Set after the frame is drawn, so a disabled card fades its text but keeps its frame at full
    // strength.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QFont titleFont = pointFont(11.5, QFont::DemiBold);
    const QFont subtitleFont = pointFont(9.5);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    const int top = (height() - titleHeight - subtitleHeight) / 2;
    const QRect inner = rect().adjusted(4, 0, -4, 0);
    painter.setFont(titleFont);
    painter.setPen(Theme::color(m_selected ? ThemeColor::ink : ThemeColor::inkSecondary));
    painter.drawText(QRect(inner.left(), top, inner.width(), titleHeight), Qt::AlignCenter,
                     QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, inner.width()));
    painter.setFont(subtitleFont);
    painter.setPen(Theme::color(ThemeColor::inkTertiary));
    painter.drawText(QRect(inner.left(), top + titleHeight, inner.width(), subtitleHeight), Qt::AlignCenter,
                     QFontMetrics(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, inner.width()));
}

// MARK: SwatchButton

SwatchButton::SwatchButton(const QString& name, Fill fill, QWidget* parent)
    : QAbstractButton(parent)
    , m_fill(std::move(fill))
{
    setToolTip(name);
    setAccessibleName(name);
    setFixedSize(28, 22);
    setCursor(Qt::PointingHandCursor);
    repaintWithTheme(this);
}

void SwatchButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void SwatchButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void SwatchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fades the fill and the symbol of a disabled swatch; the opacity returns to 1 before the
    // frame is drawn.
    if (!isEnabled())
        painter.setOpacity(0.35);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    // The clip rounds off whatever m_fill paints, while save and restore keep that clip, and
    // painter state the fill may change, away from the symbol and the frame.
    painter.save();
    painter.setClipPath(shape);
    m_fill(painter, box);
    painter.restore();
    if (!m_symbol.isEmpty()) {
        // On the fixed 28 by 22 swatch the centre is (14, 11), so the symbol sits at (8, 5) and
        // its shadow at (8, 6).
        const QRectF iconRect(box.center().x() - 6, box.center().y() - 6, 12, 12);
        QColor shadow(0, 0, 0, 84);
        const QPixmap glyph = Icons::icon(m_symbol, ThemeColor::inkSecondary).pixmap(12, 12);
        // The symbol in white at 85 %: its shape from the icon, its colour painted over it.
        QPixmap white(glyph.size());
        // glyph.size() counts device pixels. Copying the ratio keeps the drawing in logical units,
        // so a glyph of 24 device pixels at ratio 2 still covers 12.
        white.setDevicePixelRatio(glyph.devicePixelRatio());
        white.fill(Qt::transparent);
        {
            QPainter tint(&white);
            tint.drawPixmap(0, 0, glyph);
            // SourceIn keeps the alpha of the glyph already drawn and replaces its colour.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(white.rect(), QColor(255, 255, 255, 217));
        }
        // The same shape in black at alpha 84, about a third. It is drawn first and one pixel
        // lower, which sets the white symbol off from a pale fill.
        QPixmap dark(glyph.size());
        dark.setDevicePixelRatio(glyph.devicePixelRatio());
        dark.fill(Qt::transparent);
        {
            QPainter tint(&dark);
            tint.drawPixmap(0, 0, glyph);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(dark.rect(), shadow);
        }
        painter.drawPixmap(iconRect.translated(0, 1).toRect(), dark);
        painter.drawPixmap(iconRect.toRect(), white);
    }
    painter.setOpacity(1);
    const qreal line = m_selected ? 2 : 1;
    painter.setPen(QPen(Theme::color(m_selected ? ThemeColor::accent : ThemeColor::hairlineStrong), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), 6, 6);
}

// MARK: PageFooter

PageFooter::PageFooter(const QString& symbol, std::function<void()> close, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* divider = new HairlineRule(this);
    divider->setObjectName(QStringLiteral("footerDivider"));
    column->addWidget(divider);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 14, 24, 14);
    row->setSpacing(8);
    m_summaryLabel = themedLabel(QString(), 10, ThemeColor::inkTertiary, QFont::Normal, this);
    QFont mono = m_summaryLabel->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_summaryLabel->setFont(mono);
    m_summaryLabel->setMinimumWidth(40);
    // Ignored makes the layout disregard the text's own width, so a long summary does not widen
    // the page; the label takes the space left over and elide cuts the text to it.
    m_summaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_summaryLabel, 1);
    row->addSpacing(8);
    m_spinner = new Spinner(this);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_stop = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel Render"), 12, this);
    m_stop->setObjectName(QStringLiteral("stopRender"));
    m_stop->setToolTip(QStringLiteral("Stop this render; nothing is saved"));
    m_stop->hide();
    row->addWidget(m_stop);
    m_cancel = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12, this);
    row->addWidget(m_cancel);
    m_action = new ThemedButton(ThemedButton::Kind::accent, QString(), 12.5, this);
    m_action->setIcon(Icons::icon(symbol, ThemeColor::panel));
    m_action->setDefault(true);
    row->addWidget(m_action);
    column->addLayout(row);

    // The handler holds its own copy of the callback; with an empty one, Cancel does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [close] {
        if (close)
            close();
    });
    connect(m_action, &QPushButton::clicked, this, &PageFooter::triggered);
    connect(m_stop, &QPushButton::clicked, this, &PageFooter::stopRequested);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts while the keyboard focus is in the footer or one of its children. It presses the
    // Cancel button, so both routes run the same callback.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    bindReturnKey(m_action);
}

void PageFooter::setSummary(const QString& summary)
{
    m_summary = summary;
    // The tooltip carries the whole summary, since the label may show only part of it.
    m_summaryLabel->setToolTip(summary);
    elide();
}

void PageFooter::setTitle(const QString& title)
{
    if (m_action->text() != title) {
        m_action->setText(title);
        m_action->updateGeometry();
    }
}

void PageFooter::setWorking(bool working)
{
    m_spinner->setVisible(working);
}

bool PageFooter::isWorking() const
{
    // Asks isHidden because isVisible is also false while a parent is not shown, and a footer on a
    // hidden page would then report that no work is running.
    return !m_spinner->isHidden();
}

void PageFooter::setActionEnabled(bool enabled)
{
    m_action->setEnabled(enabled);
}

void PageFooter::setStoppable(bool stoppable)
{
    // Independent of setWorking, and the plain Cancel button stays beside it: one asks to stop the
    // render, the other runs the close callback.
    m_stop->setVisible(stoppable);
}

void PageFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

// Cuts from m_summary and not from the label's text, so characters lost at a narrow width come
// back when the footer grows. Eliding in the middle keeps both ends readable.
void PageFooter::elide()
{
    const int width = std::max(m_summaryLabel->width(), 40);
    m_summaryLabel->setText(QFontMetrics(m_summaryLabel->font()).elidedText(m_summary, Qt::ElideMiddle, width));
}

// MARK: ExportPage

ExportPage::ExportPage(QWidget* livePreview, QWidget* releaseTo, bool filesFillColumn, QWidget* parent)
    : QWidget(parent)
    , m_live(livePreview)
    , m_releaseTo(releaseTo)
    , m_filesFill(filesFillColumn)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* main = new QHBoxLayout;
    main->setContentsMargins(24, 0, 24, 0);
    main->setSpacing(22);

    auto* left = new QWidget(this);
    left->setFixedWidth(330);
    // The column starts as label, preview content, stretch. placeLivePreview relies on the label
    // being at index 0 and on the stretch, when there is one, being last.
    m_column = new QVBoxLayout(left);
    m_column->setContentsMargins(0, 14, 0, 14);
    m_column->setSpacing(10);
    m_previewLabel = themedLabel(QStringLiteral("PREVIEW"), 10, ThemeColor::inkTertiary, QFont::DemiBold, left);
    QFont tracked = m_previewLabel->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_previewLabel->setFont(tracked);
    m_column->addWidget(m_previewLabel);
    m_previewHolder = new QWidget(left);
    m_previewContent = new QVBoxLayout(m_previewHolder);
    m_previewContent->setContentsMargins(0, 0, 0, 0);
    m_previewContent->setSpacing(8);
    m_column->addWidget(m_previewHolder);
    m_column->addStretch(1);
    main->addWidget(left);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    // The layout must be on body before setWidget is called, as QScrollArea requires; from then on
    // the scroll area owns body.
    m_options = new QVBoxLayout(body);
    m_options->setContentsMargins(0, 14, 4, 14);
    m_options->setSpacing(16);
    m_scroll->setWidget(body);
    m_scroll->setObjectName(QStringLiteral("pageOptions"));
    new ScrollEdgeFade(m_scroll, 14); // over the panel colour
    main->addWidget(m_scroll, 1);
    outer->addLayout(main, 1);

    m_footerSlot = new QVBoxLayout;
    m_footerSlot->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_footerSlot);
    // Comes last because it uses the label, the column and the holder built above.
    placeLivePreview();
}

// Runs before QWidget's destructor deletes the children. The ancestor check leaves the preview
// alone if it has since been given a parent outside this page.
ExportPage::~ExportPage()
{
    // The live preview is the sheet's: give it back rather than delete it with the page.
    if (m_live && isAncestorOf(m_live)) {
        m_live->hide();
        m_live->setParent(m_releaseTo);
    }
}

void ExportPage::setFooter(QWidget* footer)
{
    // Adds to the slot without emptying it, so a second call would put another footer below the
    // first.
    m_footerSlot->addWidget(footer);
}

void ExportPage::setFilesFillColumn(bool fill)
{
    if (fill == m_filesFill)
        return;
    m_filesFill = fill;
    placeLivePreview();
}

void ExportPage::placeLivePreview()
{
    // With no live preview the page uses the files arrangement, whatever the flag says.
    const bool showLive = m_live && !m_filesFill;
    m_previewLabel->setVisible(showLive);
    if (showLive) {
        // Index 1 is just below the label. From label, content, stretch the column becomes label,
        // live, content, stretch, and then loses the stretch. The indexOf test keeps a repeated
        // call from inserting the preview twice.
        if (m_column->indexOf(m_live) < 0)
            m_column->insertWidget(1, m_live, 1);
        // Follows the insert, which makes the preview a child of the column; shown without a
        // parent it would open as a window of its own.
        m_live->show();
        m_previewHolder->setMaximumHeight(200);
        m_column->setStretchFactor(m_live, 1);
        // The stretch under the preview content goes while the live preview takes the height.
        if (auto* item = m_column->itemAt(m_column->count() - 1); item && item->spacerItem())
            m_column->removeItem(item), delete item;
    } else {
        if (m_live) {
            // removeWidget ends only the layout's control and leaves the preview a child of the
            // column. It must therefore be hidden, or it would stay drawn at its last place, and
            // the destructor still finds it to hand back.
            if (m_column->indexOf(m_live) >= 0)
                m_column->removeWidget(m_live);
            m_live->hide();
        }
        m_previewHolder->setMaximumHeight(QWIDGETSIZE_MAX);
        // Restores the stretch that keeps the content at the top, but only if the column does not
        // already end in one, so repeated calls do not pile up stretches.
        if (auto* item = m_column->itemAt(m_column->count() - 1); !item || !item->spacerItem())
            m_column->addStretch(1);
    }
}

QWidget* fieldColumn(const QString& title, QWidget* content, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QLabel* caption = themedLabel(title, 10, ThemeColor::inkTertiary, QFont::DemiBold, column);
    QFont tracked = caption->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(tracked);
    layout->addWidget(caption);
    // Adding content to this layout makes it a child of the new column, which then deletes it
    // along with the caption.
    layout->addWidget(content);
    content->setParent(column);
    return column;
}

} // namespace sculptory::ui

#include "moc_PanelWidgets.cpp"
