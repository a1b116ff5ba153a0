/*
 * Lays out a preview with a centred card on the left and a fixed 300-pixel info column on the
 * right, then wires the card's two buttons to the app model. Neither button changes this widget
 * directly: one requests the storage settings pane and opens the settings, the other refreshes the
 * free space and the mount state. The headline is the one text updated after construction, through
 * the workspace's configChanged signal. The helper widgets only paint; their children and layouts
 * are put in place by the main constructor.
 */
#include "ui/inspector/OfflineProjectView.h"

#include "app/AppModel.h"
#include "generation/GenerationHistoryStore.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/StorageMonitor.h"
#include "ui/inspector/InfoContent.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sculptory::ui {

namespace {

// The preview area: a checkerboard with the saved thumbnail, faded, in a rounded frame.
class SavedPreview : public QWidget {
public:
    // Holds the model by reference, so the model must outlive this widget, but owns its copy of
    // the job, so painting does not depend on the caller's object.
    SavedPreview(app::AppModel& model, core::GenerationJob job, QWidget* parent)
        : QWidget(parent), m_model(model), m_job(std::move(job))
    {
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 24 on each side is the margin around the frame: a widget of 400 by 300
        // leaves an area of 352 by 252.
        const QRectF area = QRectF(rect()).adjusted(24, 24, -24, -24);
        QPainterPath clip;
        clip.addRoundedRect(area, 12, 12);
        // The saved state brackets the clip, so that the border drawn after restore() is not cut
        // by the rounded path.
        painter.save();
        painter.setClipPath(clip);
        Checkerboard::paint(painter, area, 9);
        // The history is asked again at each paint, so a thumbnail that becomes available later
        // shows at the next repaint. Without one, only the checkerboard and the border are drawn.
        if (const std::optional<QImage> thumbnail = m_model.history().cachedThumbnail(m_job)) {
            painter.setOpacity(0.45);
            paintFitted(painter, *thumbnail, area.adjusted(40, 40, -40, -40));
            painter.setOpacity(1);
        }
        painter.restore();
        painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel line is centred on its path, so moving it half a pixel inwards keeps it
        // inside the area. The radius shrinks with it, from 12 to 11.5, to stay parallel to the
        // clip.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    }

private:
    app::AppModel& m_model;
    core::GenerationJob m_job;
};

// The card over the preview, on a translucent panel in place of a blurred material.
class OfflineCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::color(ThemeColor::panelRaised);
        fill.setAlphaF(0.92f);
        painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

// Both the configuration and the volume name inside it can be absent, and either case ends at the
// same fallback. A name that is present but empty is returned as it is.
QString OfflineProjectView::volumeName(app::AppModel& model)
{
    if (const std::optional<core::WorkspaceConfig> config = model.workspace().config())
        if (const std::optional<QString> name = config->volumeName())
            return *name;
    return QStringLiteral("Internal disk");
}

// The job is moved into m_job first, and the preview and the info panel are then built from that
// member; the parameter must not be read in the body.
OfflineProjectView::OfflineProjectView(app::AppModel& model, core::GenerationJob job, InspectorServices services,
                                       std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_model(model), m_job(std::move(job))
{
    setObjectName(QStringLiteral("offlineProjectView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* preview = new SavedPreview(model, m_job, this);
    // This layout belongs to the preview itself, which makes the card its child and so draws it
    // over the painted thumbnail.
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setAlignment(Qt::AlignCenter);
    auto* card = new OfflineCard(preview);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 18, 18, 18);
    cardLayout->setSpacing(10);
    cardLayout->setAlignment(Qt::AlignHCenter);
    auto* icon = iconLabel(QStringLiteral("externaldrive.badge.xmark"), ThemeColor::warning, 30, card);
    icon->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(icon);
    m_headline = themedLabel(QStringLiteral("This model is on ") + volumeName(model), 14, ThemeColor::ink, QFont::DemiBold, card);
    m_headline->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(m_headline);
    QLabel* text = themedLabel(QStringLiteral("Connect the drive to rotate, edit or export it. This is the saved preview."),
                               12, ThemeColor::inkSecondary, QFont::Normal, card);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // A wrapping label needs a known width to work out its line breaks and height; here it is
    // fixed, whatever the width of the window.
    text->setFixedWidth(360);
    cardLayout->addWidget(text, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_locate = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Locate Workspace\u2026"), 12, card);
    m_tryAgain = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Try Again"), 13, card);
    m_tryAgain->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColor::card));
    buttons->addStretch(1);
    buttons->addWidget(m_locate);
    buttons->addWidget(m_tryAgain);
    buttons->addStretch(1);
    cardLayout->addSpacing(4);
    cardLayout->addLayout(buttons);
    previewLayout->addWidget(card, 0, Qt::AlignCenter);
    row->addWidget(preview, 1);

    // The pane is requested before the settings are opened, so that the choice is already in place
    // by then. An empty openSettings is allowed and leaves just the request.
    connect(m_locate, &QPushButton::clicked, this, [this, openSettings] {
        m_model.setRequestedSettingsPane(app::AppModel::SettingsPane::storage);
        if (openSettings)
            openSettings();
    });
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        m_model.storage().refreshFreeSpace();
        m_model.workspace().refreshMountState();
    });
    // The name is looked up again through volumeName(), so the fallback text also appears when the
    // configuration goes away.
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::configChanged, this, [this] {
        m_headline->setText(QStringLiteral("This model is on ") + volumeName(m_model));
    });

    auto* column = new QWidget(this);
    // paintEvent() paints the background of this column with the same width of 300, so the two
    // must change together.
    column->setFixedWidth(300);
    auto* columnLayout = new QVBoxLayout(column);
    // The left margin of one pixel keeps the contents off the hairline that paintEvent() draws
    // there.
    columnLayout->setContentsMargins(1, 14, 0, 12);
    columnLayout->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(14, 0, 14, 0);
    auto* infoIcon = iconLabel(QStringLiteral("info.circle"), ThemeColor::ink, 14, column);
    title->addWidget(infoIcon);
    title->addWidget(themedLabel(QStringLiteral("Info"), 12.5, ThemeColor::ink, QFont::DemiBold, column), 1);
    columnLayout->addLayout(title);
    m_info = new InfoContent(model, m_job, std::move(services), {}, false, column);
    columnLayout->addWidget(m_info, 1);
    QLabel* note = themedLabel(QStringLiteral("Info comes from the library index, so it is still available. Look and "
                                              "Shape need the model file."),
                               10.5, ThemeColor::inkTertiary, QFont::Normal, column);
    note->setWordWrap(true);
    note->setContentsMargins(14, 0, 14, 0);
    columnLayout->addWidget(note);
    row->addWidget(column);
    repaintWithTheme(this);
}

// Paints the column's background from the right edge, beneath the child widgets: at a width of
// 1000 it starts at x = 700, and the hairline fills that first pixel column.
void OfflineProjectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect column(width() - 300, 0, 300, height());
    painter.fillRect(column, Theme::color(ThemeColor::panel));
    painter.fillRect(QRect(column.left(), 0, 1, height()), Theme::color(ThemeColor::hairline));
}

} // namespace sculptory::ui

#include "moc_OfflineProjectView.cpp"
