/*
 * Builds the frame that export pages fill in: a fixed preview column beside scrolling options,
 * with a footer strip beneath. The pane creates empty layouts and hands them out through its
 * getters, so a page adds its own widgets to them. A live preview passed in is only borrowed: it
 * becomes a child of the pane and has to be handed back before the pane is destroyed. The footer
 * bar holds no state of the export itself; each content update overwrites what it shows, and
 * presses leave it through a signal or the close callback. Its busy ring animates itself from its
 * own visibility.
 */
#include "ui/exportsheet/ExportPane.h"

#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ReturnKey.h"
#include "ui/theme/ScrollEdgeFade.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui {

BusySpinner::BusySpinner(QWidget* parent, int side) : QWidget(parent), m_timer(new QTimer(this)), m_side(side)
{
    setFixedSize(side, side);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms each make one turn in about 0.6 s; the modulo takes
        // 330 back to 0.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-wide pen reaches 1 to each side of its path, so the inset keeps the stroke inside the
    // widget. A side of 14 leaves a ring 11 across.
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor track = Theme::color(ThemeColor::inkTertiary);
    track.setAlphaF(0.3);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
    // turns the 100-degree arc clockwise as the angle grows.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ticking only between show and hide means a hidden spinner causes no wake-ups or repaints.
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

ExportPane::ExportPane(QWidget* livePreview, bool filesFillColumn, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exportPane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(22);
    outer->addLayout(row, 1);

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("exportPanePreviewColumn"));
    left->setFixedWidth(330);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 14, 0, 14);
    leftColumn->setSpacing(10);
    m_preview = new QVBoxLayout;
    m_preview->setSpacing(8);
    // When the page's files fill the column, the preview passed in is left with its present parent
    // and m_live stays null, so a later release does nothing.
    if (livePreview && !filesFillColumn) {
        m_live = livePreview;
        QLabel* caption = themedLabel(QStringLiteral("PREVIEW"), 10, ThemeColor::inkTertiary, QFont::DemiBold, left);
        QFont font = caption->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        caption->setFont(font);
        leftColumn->addWidget(caption);
        livePreview->setParent(left);
        // Changing a widget's parent hides it, so it has to be shown again here.
        livePreview->show();
        leftColumn->addWidget(livePreview, 1);
        // A layout has no maximum height of its own, so a plain widget carries the page's content
        // and caps it at 200, leaving the remaining height to the live preview.
        auto* capped = new QWidget(left);
        capped->setMaximumHeight(200);
        capped->setLayout(m_preview);
        m_preview->setContentsMargins(0, 0, 0, 0);
        leftColumn->addWidget(capped);
    } else {
        leftColumn->addLayout(m_preview);
        leftColumn->addStretch(1);
    }
    row->addWidget(left);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("exportPaneOptions"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(m_scroll);
    body->setAutoFillBackground(false);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 14, 0, 14);
    bodyColumn->setSpacing(16);
    m_options = new QVBoxLayout;
    m_options->setSpacing(16);
    bodyColumn->addLayout(m_options);
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);
    m_scroll->viewport()->setAutoFillBackground(false);
    new ScrollEdgeFade(m_scroll, 14); // over the sheet's panel colour
    row->addWidget(m_scroll, 1);

    auto* divider = new HairlineRule(this);
    divider->setObjectName(QStringLiteral("exportFooterDivider"));
    outer->addWidget(divider);
    m_footer = new QHBoxLayout;
    m_footer->setContentsMargins(24, 14, 24, 14);
    m_footer->setSpacing(8);
    outer->addLayout(m_footer);
}

void ExportPane::releaseLivePreview(QWidget* owner)
{
    // Null when no preview was taken, when it was already released, or when it was destroyed
    // elsewhere, since the QPointer clears itself.
    if (!m_live)
        return;
    m_live->hide();
    // As a child of the pane the preview would be deleted with it; the new parent takes over that
    // ownership.
    m_live->setParent(owner);
    m_live = nullptr;
}

ExportFooter::ExportFooter(std::function<void()> close, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("exportFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_summary = new ElidedLabel(Qt::ElideMiddle, this);
    m_summary->setObjectName(QStringLiteral("exportFooterSummary"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setTextSize(mono, 10);
    m_summary->setFont(mono);
    setThemeColor(m_summary, ThemeColor::inkTertiary);
    row->addWidget(m_summary, 1);
    row->addSpacing(8);
    m_spinner = new BusySpinner(this);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_cancel = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12, this);
    m_cancel->setObjectName(QStringLiteral("exportCancel"));
    // The callback is copied into the lambda, and an empty one makes Cancel do nothing.
    connect(m_cancel, &QPushButton::clicked, this, [close] {
        if (close)
            close();
    });
    row->addWidget(m_cancel);
    m_action = new ThemedButton(ThemedButton::Kind::accent, QString(), 12.5, this);
    m_action->setObjectName(QStringLiteral("exportAction"));
    connect(m_action, &QPushButton::clicked, this, &ExportFooter::triggered);
    row->addWidget(m_action);

    // Return runs the main action unless it is disabled; Escape always cancels.
    bindReturnKey(m_action);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    // Going through click() gives Escape the same path as a press of the button, including being
    // ignored while the button is disabled.
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
}

void ExportFooter::setContent(const Content& content)
{
    m_summary->setFullText(content.summary);
    // Visibility is the spinner's only switch: showing it starts its timer and hiding it stops it.
    m_spinner->setVisible(content.working);
    m_action->setText(content.title);
    // An empty symbol sets an empty icon, which clears the one left by an earlier update.
    m_action->setIcon(content.symbol.isEmpty() ? QIcon() : Icons::icon(content.symbol, ThemeColor::panel));
    m_action->setEnabled(!content.disabled);
    m_action->setToolTip(content.tooltip);
}

} // namespace sculptory::ui

#include "moc_ExportPane.cpp"
