/*
 * Condenses generation, downloads and installs into one small icon that opens the overview. Model
 * signals lead to refresh, which updates the accessible name, runs or stops the spin timer and
 * schedules a repaint; paintEvent then reads the model again. The button keeps no copy of that
 * state, only the spin angle and a guarded pointer to the popover. The model is held by reference
 * and has to outlive the button.
 */
#include "ui/utility/activity/ActivityToolbarButton.h"

#include "ui/utility/activity/ActivityOverview.h"

#include "app/AppModel.h"
#include "engines/EngineInstaller.h"
#include "generation/GenerationCoordinator.h"
#include "storage/ModelDownloadManager.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace sculptory::ui {

ActivityToolbarButton::ActivityToolbarButton(app::AppModel& model, QWidget* parent)
    : QAbstractButton(parent)
    , m_model(model)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("activityToolbarButton"));
    setToolTip(QStringLiteral("Generation activity"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    m_spin->setInterval(80);
    // Twelve steps of 30 degrees at 80 ms make one turn in about a second.
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &ActivityToolbarButton::togglePopover);
    using C = generation::GenerationCoordinator;
    // The braced list needs one common pointer type, so a signal with other parameters has to be
    // connected separately.
    for (auto signal : {&C::phaseChanged, &C::percentChanged, &C::queueChanged})
        connect(&model.coordinator(), signal, this, &ActivityToolbarButton::refresh);
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, &ActivityToolbarButton::refresh);
    for (engines::EngineInstaller* installer : model.engineInstallers())
        connect(installer, &engines::EngineInstaller::stateChanged, this, &ActivityToolbarButton::refresh);
    repaintWithTheme(this);
    // Signals report only later changes, so work already under way is picked up here.
    refresh();
}

bool ActivityToolbarButton::downloading() const
{
    const storage::ModelDownloadManager& downloads = m_model.modelDownloads();
    for (const storage::ModelManifest& manifest : downloads.catalog()) {
        if (downloads.state(manifest).isDownloading())
            return true;
    }
    return false;
}

bool ActivityToolbarButton::installing() const
{
    for (const storage::ModelManifest& manifest : storage::ModelManifest::generators()) {
        // The installer pointer is tested before its state is read, so a kind without one is
        // skipped.
        if (engines::EngineInstaller* installer = m_model.engineInstaller(manifest.engineKind);
            installer && installer->state().isInstalling())
            return true;
    }
    return false;
}

ActivityToolbarButton::Icon ActivityToolbarButton::iconShown() const
{
    // A running generation outranks downloads and installs, so refresh stops the spin timer while
    // it lasts.
    if (m_model.coordinator().phase().isGenerating())
        return Icon::progress;
    if (downloading() || installing())
        return Icon::busy;
    return Icon::idle;
}

QString ActivityToolbarButton::accessibleText() const
{
    QString text = QStringLiteral("Generation activity, ");
    if (m_model.coordinator().phase().isGenerating())
        text += QStringLiteral("1 running, ");
    return text + QString::number(m_model.coordinator().queueLength()) + QStringLiteral(" queued");
}

void ActivityToolbarButton::refresh()
{
    setAccessibleName(accessibleText());
    if (iconShown() == Icon::busy) {
        // Starting an active QTimer restarts its interval, so signals arriving faster than every
        // 80 ms would hold the spinner still.
        if (!m_spin->isActive())
            m_spin->start();
    } else {
        m_spin->stop();
    }
    update();
}

void ActivityToolbarButton::togglePopover()
{
    // The frame is deleted after it closes and the QPointer then turns null, so a later click
    // builds a new popover.
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* frame = new QFrame(window(), Qt::Popup);
    frame->setObjectName(QStringLiteral("activityPopover"));
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* overview = new ActivityOverview(m_model, true, frame);
    // The overview is a child of the frame and goes with it, which is why it can hold a raw
    // pointer.
    overview->dismiss = [frame] { frame->close(); };
    layout->addWidget(overview);
    m_popover = frame;
    // The frame's width is needed for the position below, before the first show.
    frame->adjustSize();
    // Under the button, its right edge on the button's, kept on the screen.
    QPoint at = mapToGlobal(QPoint(width() - frame->width(), height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // std::clamp needs an upper bound not below the lower one, hence the inner max; a frame
        // wider than the screen starts at its left edge. For an area from 0 to 1919 and a frame of
        // 402, x is at most 1517.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame->width())));
    }
    frame->move(at);
    frame->show();
}

void ActivityToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF((width() - 22) / 2.0, (height() - 22) / 2.0), QSizeF(22, 22));
    const QRectF ring = box.adjusted(4, 4, -4, -4);
    switch (iconShown()) {
    case Icon::progress: {
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 2.5));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Theme::color(ThemeColor::accent), 2.5, Qt::SolidLine, Qt::FlatCap));
        const int percent = std::clamp(m_model.coordinator().percent(), 0, 100);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at the top and its negative span runs clockwise: 25 percent gives -1440, a
        // quarter turn.
        painter.drawArc(ring, 90 * 16, -int(360.0 * 16 * percent / 100.0));
        break;
    }
    case Icon::busy:
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 2));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 2, Qt::SolidLine, Qt::RoundCap));
        // The negated angle turns the 100-degree arc clockwise as m_angle grows.
        painter.drawArc(ring, -m_angle * 16, 100 * 16);
        break;
    case Icon::idle: {
        painter.setPen(Theme::color(underMouse() ? ThemeColor::ink : ThemeColor::inkSecondary));
        Icons::paintSymbol(painter, box, QStringLiteral("square.stack.3d.up"), 18);
        break;
    }
    }
    // Painted after the icon, so the badge lies over it; an empty queue draws none.
    if (const int queued = m_model.coordinator().queueLength(); queued > 0) {
        QFont font = this->font();
        font.setPixelSize(8);
        font.setBold(true);
        const QString text = QString::number(queued);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 7, metrics.height() + 2);
        const QRectF badge(QPointF(box.right() + 6 - size.width() + 2, box.top() - 4 + 2), size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::accent));
        painter.drawRoundedRect(badge, size.height() / 2, size.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
}

} // namespace sculptory::ui

#include "moc_ActivityToolbarButton.cpp"
