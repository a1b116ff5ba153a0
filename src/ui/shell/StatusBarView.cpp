/*
 * Draws the bottom status strip and keeps it in step with the model. Monitor signals run
 * readMonitors, which passes the samples through setLoad into members, and refresh then merges
 * those with the model's own inputs, has statusTexts turn them into texts and colours, and pushes
 * the result into the child widgets. A theme change enters at refresh directly and reuses the
 * stored samples. Clicks on the chips and on the first drive warning create popovers that belong
 * to the window.
 */
#include "ui/shell/StatusBarView.h"

#include "app/AppModel.h"
#include "app/system/ResourceMonitor.h"
#include "app/system/SystemLoadMonitor.h"
#include "core/SystemMemory.h"
#include "ui/shell/ShellBinding.h"
#include "ui/shell/StoragePopover.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/SmallViews.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {

// Replaces just the text role and keeps the rest of the label's palette. The palette stores a
// resolved colour, so this has to run again after a theme change; refresh does that.
void setTextColor(QLabel* label, ThemeColor color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::color(color));
    label->setPalette(palette);
}

} // namespace

ChipButton::ChipButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    repaintWithTheme(this);
}

// Shared by sizeHint and paintEvent, so the width that is measured is the width that is drawn.
QFont ChipButton::textFont() const
{
    return pixelFont(11, QFont::Normal, true);
}

// Keeps colour roles instead of resolved colours, because paintEvent looks them up on each paint.
// The size hint depends on the text, so the layout is told about the change as well as the
// repaint.
void ChipButton::setContent(const QString& symbol, const QString& text, ThemeColor color, ThemeColor border,
                            double borderAlpha)
{
    m_symbol = symbol;
    m_color = color;
    m_border = border;
    m_borderAlpha = borderAlpha;
    setText(text);
    updateGeometry();
    update();
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    // Left padding, symbol, gap, text, right padding: a text 60 pixels wide gives 97. paintEvent
    // uses the same 9, 13 and 6, so change them together.
    return {9 + 13 + 6 + metrics.horizontalAdvance(text()) + 9, metrics.height() + 8};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, Theme::color(ThemeColor::card));
    QColor border = Theme::color(m_border);
    border.setAlphaF(float(m_borderAlpha));
    painter.setPen(QPen(border, 1));
    painter.drawPath(capsule);
    const QColor color = Theme::color(m_color);
    painter.setPen(color);
    Icons::paintSymbol(painter, QRectF(9, 0, 13, height()), m_symbol, 13);
    painter.setFont(textFont());
    painter.drawText(QRectF(9 + 13 + 6, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

WarningIcons::WarningIcons(app::AppModel& model, bool includeDiskWarnings, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_includeDiskWarnings(includeDiskWarnings)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("warningIcons"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    refresh();
}

// Looks the icons up on each call. The pointers go stale once refresh rebuilds the row.
QList<QAbstractButton*> WarningIcons::buttons() const
{
    return findChildren<QAbstractButton*>();
}

// Rebuilds the row only when the list differs in an id, icon, message or the order, so an
// unchanged refresh leaves the existing icons, and any hover on them, alone.
void WarningIcons::refresh()
{
    const QList<AppWarning> shown = shownWarnings(shellbinding::activeWarnings(m_model), m_includeDiskWarnings);
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Deleting a layout item does not delete its widget, so both are deleted here.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Stays empty when there is no drive warning; otherwise it holds the id of the earliest one in
    // the list.
    QString firstDiskWarning;
    for (const AppWarning& warning : shown)
        if (warning.isDriveWarning() && firstDiskWarning.isEmpty())
            firstDiskWarning = warning.id;
    for (const AppWarning& warning : shown) {
        auto* icon = new HoverIconButton(warning.icon, ThemeColor::warning, 13, warning.isDriveWarning() ? 1.12 : 1.0, this);
        icon->setObjectName(QStringLiteral("warning-") + warning.id);
        icon->setToolTip(warning.message);
        if (warning.isDriveWarning()) {
            icon->setAccessibleName(warning.message + QStringLiteral(" Click for storage details."));
            // Only the first drive warning's icon opens the popover.
            const bool opensPopover = warning.id == firstDiskWarning;
            connect(icon, &QAbstractButton::clicked, this, [this, icon, opensPopover] {
                if (!opensPopover)
                    return;
                // Parented to the window, not to this row, so a later rebuild of the icons does
                // not take the open popover with it.
                auto* popover = new StoragePopover(m_model, window());
                popover->popUpAbove(icon);
            });
        } else {
            icon->setAccessibleName(warning.message);
            icon->setEnabled(false);
        }
        m_row->addWidget(icon);
    }
    setVisible(!shown.isEmpty());
}

StatusBarView::StatusBarView(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("statusBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    m_dot = new StatusDot(ThemeColor::success, this);
    row->addWidget(m_dot);
    // A health text longer than the bar's free room is cut with an ellipsis; its tooltip has all.
    m_health = new ElidedLabel(Qt::ElideRight, this);
    m_health->setObjectName(QStringLiteral("healthText"));
    QFont healthFont = m_health->font();
    healthFont.setPixelSize(11);
    m_health->setFont(healthFont);
    // The stretch gives the health text all spare width, which pushes everything added after it to
    // the right edge.
    row->addWidget(m_health, 1);
    m_warnings = new WarningIcons(model, false, this);
    row->addWidget(m_warnings);
    m_update = new QLabel(this);
    m_update->setObjectName(QStringLiteral("updateNotice"));
    m_update->setToolTip(QStringLiteral("The update was downloaded. It installs and relaunches as soon as all generations finish"));
    row->addWidget(m_update);
    m_console = new HoverIconButton(QStringLiteral("terminal"), ThemeColor::inkTertiary, 13, 1.12, this);
    m_console->setObjectName(QStringLiteral("consoleToggle"));
    m_console->setToolTip(QStringLiteral("Toggle the log console (Ctrl+Shift+Y)"));
    connect(m_console, &QAbstractButton::clicked, this, [this] { m_model.setShowLogConsole(!m_model.showLogConsole()); });
    row->addWidget(m_console);
    m_load = new ChipButton(this);
    m_load->setObjectName(QStringLiteral("loadChip"));
    // The factory is looked up at click time, so one installed after the bar was built still
    // works. With an empty slot the click does nothing.
    connect(m_load, &QAbstractButton::clicked, this, [this] {
        const auto& graphs = viewSlots().resourceGraphs;
        if (!graphs)
            return;
        auto* popover = new QFrame(window(), Qt::Popup);
        popover->setObjectName(QStringLiteral("loadPopover"));
        // Each click makes a new popover, so a closed one must delete itself or they would pile up
        // under the window.
        popover->setAttribute(Qt::WA_DeleteOnClose);
        popover->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(graphs(m_model, popover));
        // The size has to be settled before the position is worked out from it. With the chip's
        // top centre at (500, 900) and a popover of 300 by 200, the corner lands at (350, 694),
        // six pixels clear of the chip.
        popover->adjustSize();
        const QPoint top = m_load->mapToGlobal(QPoint(m_load->width() / 2, 0));
        popover->move(top.x() - popover->width() / 2, top.y() - popover->height() - 6);
        popover->show();
    });
    row->addWidget(m_load);
    m_workspace = new ChipButton(this);
    m_workspace->setObjectName(QStringLiteral("workspaceChip"));
    connect(m_workspace, &QAbstractButton::clicked, this, [this] {
        // m_popover is a QPointer, so it turns null by itself when the popover is deleted on
        // closing.
        m_popover = new StoragePopover(m_model, window());
        m_popover->popUpAbove(m_workspace);
    });
    row->addWidget(m_workspace);
    connect(&Theme::instance(), &Theme::changed, this, &StatusBarView::refresh);
    // Both monitors lead to the same slot, which reads both, so a signal from one does not drop
    // the other's last sample.
    connect(&model.systemLoad(), &app::SystemLoadMonitor::loadChanged, this, &StatusBarView::readMonitors);
    connect(&model.resources(), &app::ResourceMonitor::snapshotChanged, this, &StatusBarView::readMonitors);
    // Comes last because it ends in refresh, which touches every child widget created above.
    readMonitors();
}

// A monitor without a sample yet leaves its optional empty.
void StatusBarView::readMonitors()
{
    std::optional<StatusInputs::Load> load;
    if (const auto& sample = m_model.systemLoad().load())
        load = StatusInputs::Load{sample->cpuPercent, sample->memoryPercent};
    std::optional<StatusInputs::Engine> engine;
    if (const auto& snapshot = m_model.resources().snapshot())
        engine = StatusInputs::Engine{snapshot->engineMemoryBytes, snapshot->gpuPercent};
    // Whole GB to bytes: 16 becomes 17,179,869,184. The cast comes before the shift because that
    // result does not fit in 32 bits.
    setLoad(load, engine, std::int64_t(core::physicalMemoryGB()) << 30);
}

// Stores the samples so that a refresh started elsewhere, such as by a theme change, can use them
// again.
void StatusBarView::setLoad(const std::optional<StatusInputs::Load>& load,
                            const std::optional<StatusInputs::Engine>& engine, std::int64_t physicalMemoryBytes)
{
    m_loadSample = load;
    m_engine = engine;
    m_physicalMemory = physicalMemoryBytes;
    refresh();
}

void StatusBarView::refresh()
{
    StatusInputs inputs = shellbinding::statusInputs(m_model);
    // These three come from the members, overwriting whatever the model's inputs held, so values
    // given to setLoad are the ones shown.
    inputs.load = m_loadSample;
    inputs.engine = m_engine;
    inputs.physicalMemoryBytes = m_physicalMemory;
    const StatusTexts texts = statusTexts(inputs);

    m_dot->setColor(texts.healthColor);
    m_health->setFullText(texts.healthText);
    setTextColor(m_health, ThemeColor::inkSecondary);
    m_warnings->refresh();

    m_update->setVisible(texts.updateNotice.has_value());
    if (texts.updateNotice) {
        // The label reads this as rich text: the symbol is a glyph in the icon font, and the
        // notice is escaped so that its characters cannot act as markup.
        m_update->setText(QStringLiteral("<span style=\"font-family:'%1'\">%2</span> %3")
                              .arg(Icons::fontFamily(), Icons::materialName(QStringLiteral("arrow.down.circle")),
                                   texts.updateNotice->toHtmlEscaped()));
        setTextColor(m_update, ThemeColor::accent);
    }

    const bool console = m_model.showLogConsole();
    m_console->setSymbol(QStringLiteral("terminal"), console ? ThemeColor::accent : ThemeColor::inkTertiary);
    m_console->setAccessibleName(console ? QStringLiteral("Hide log console") : QStringLiteral("Show log console"));

    m_load->setVisible(texts.loadText.has_value());
    if (texts.loadText) {
        // A hot load colours symbol, text and outline as a warning, with the outline at half
        // opacity; otherwise the outline is the opaque hairline.
        m_load->setContent(QStringLiteral("cpu"), *texts.loadText,
                           texts.loadHot ? ThemeColor::warning : ThemeColor::inkSecondary,
                           texts.loadHot ? ThemeColor::warning : ThemeColor::hairlineStrong, texts.loadHot ? 0.5 : 1.0);
        m_load->setToolTip(texts.loadHelp);
        m_load->setAccessibleName(texts.loadAccessibleName);
    }
    m_workspace->setContent(texts.chipIcon, texts.chipText, texts.chipColor, ThemeColor::hairlineStrong);
    m_workspace->setToolTip(texts.chipHelp);
    m_workspace->setAccessibleName(QStringLiteral("Storage: ") + texts.chipText + QStringLiteral(". Click for per-drive usage"));
    update();
}

void StatusBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background goes first, since the one-pixel line along the top edge is painted over it.
    painter.fillRect(rect(), Theme::color(ThemeColor::panelRaised));
    painter.fillRect(QRect(0, 0, width(), 1), Theme::color(ThemeColor::hairline));
}

} // namespace sculptory::ui

#include "moc_StatusBarView.cpp"
