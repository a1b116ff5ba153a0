/*
 * Builds the screen for a run that ended without a model: a dimmed photo with a note on the left
 * and a 300 pixel inspector on the right. The constructor fills in missing link handlers, lays out
 * both halves, then starts two background reads, one for the job's log and one for its photo.
 * Changes in the coordinator, and the end of the log read, schedule a rebuild that recreates the
 * inspector's parts from the content, the coordinator's state and the loaded lines. The photo
 * bypasses that path and goes straight to the viewport. Widgets are touched on the GUI thread; the
 * workers get only a copied path.
 */
#include "ui/generate/FailureStageView.h"

#include "app/AppModel.h"
#include "app/system/FileReveal.h"
#include "app/system/SupportLinks.h"
#include "core/AppSettings.h"
#include "core/ImageIOUtils.h"
#include "core/UserDefaults.h"
#include "core/WorkspaceConfig.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GenerationHistoryStore.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ExternalWorkspaceManager.h"
#include "ui/generate/CollapsedLog.h"
#include "ui/generate/GenerateWidgets.h"
#include "ui/generate/RunWording.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolIcon.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent>

namespace sculptory::ui {

using core::GenerationStage;
using generate::FilledBox;
using generate::LinkButton;
using generate::PanelColumn;

namespace {

// A recovery action: a filled accent row for the primary one, a card with a strong hairline otherwise.
class RecoveryButton : public QAbstractButton {
public:
    RecoveryButton(bool primary, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_primary(primary)
    {
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The labels inside wrap, so the row's height depends on its width. The flag, with
        // hasHeightForWidth() and heightForWidth() below, lets the parent layout give a row with a
        // two-line detail more height instead of clipping it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool isPrimary() const { return m_primary; }
    // The size comes from the layout that recoveryButton() installs on the button; 260 by 48 only
    // stands in while there is none.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(260, 48); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : 48; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so that the 1 pixel outline, drawn centred on the
        // path, stays inside the widget. For a width of 100 the path runs from 0.5 to 99.5 and the
        // stroke covers 0 to 100.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = Theme::color(m_primary ? (isDown() ? ThemeColor::accentDeep : ThemeColor::accent) : ThemeColor::card);
        // A pressed primary row has already got its deeper accent above; a pressed secondary row
        // changes its card fill here.
        if (!m_primary && isDown())
            fill = Theme::color(ThemeColor::inset);
        painter.setBrush(fill);
        painter.setPen(m_primary ? Qt::NoPen : QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawRoundedRect(r, 9, 9);
    }

private:
    bool m_primary;
};

} // namespace

// The order of the calls matters: buildViewport() sets m_viewport, which loadKeptPhoto() writes
// to, and the inspector's layout must exist before the first rebuildInspector(). That first
// rebuild runs before the log file is read, so the column can first appear without a log and gain
// it when fileLogLoaded() arrives.
FailureStageView::FailureStageView(app::AppModel& model, EngineCatalogue catalogue, FailureStageContent content, Links links,
                                   QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_catalogue(std::move(catalogue))
    , m_content(std::move(content))
    , m_links(std::move(links))
{
    setObjectName(QStringLiteral("failureStage"));
    // Each handler is filled in only when the caller left it empty, so one can be replaced without
    // the other. After this block both are set, which is why the click handlers in
    // rebuildInspector() call them without a test.
    if (!m_links.openLogsFolder) {
        m_links.openLogsFolder = [&model] {
            const auto config = model.workspace().config();
            // A configured workspace counts as mounted only if its folder exists right now; it may
            // sit on a drive that has been unplugged. The check is made at each click, not once at
            // construction.
            const bool mounted = config && QFileInfo(config->workspacePath).isDir();
            const auto& jobs = model.history().jobs();
            const std::optional<QString> newest = jobs.isEmpty() ? std::nullopt : std::optional(jobs.first().jobFolderPath);
            // Made on the first click and kept for the rest of the process, shared by all views of
            // this class.
            static app::DesktopFileReveal reveal(QDBusConnection::sessionBus());
            app::showLogs(reveal, app::logsLocation(mounted, newest, config ? std::optional(config->workspacePath) : std::nullopt,
                                                    model.applicationSupportPath()));
        };
    }
    if (!m_links.reportIssue) {
        m_links.reportIssue = [this](const QUrl& page) {
            const auto& browser = viewSlots().browserSheet;
            // The in-app sheet is used when a browser slot is registered and it returns a dialog.
            // If the slot is empty or returns null, the page opens in the system's browser.
            if (QDialog* sheet = browser ? browser(m_model, QStringLiteral("Report an Issue"), page, window()) : nullptr) {
                sheet->setObjectName(QStringLiteral("reportIssueSheet"));
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            } else {
                QDesktopServices::openUrl(page);
            }
        };
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildViewport(), 1);

    auto* inspector = new PanelColumn;
    inspector->setObjectName(QStringLiteral("failureInspector"));
    inspector->setFixedWidth(300);
    auto* inspectorLayout = new QVBoxLayout(inspector);
    // The left margin of 1 keeps the content off the column's rule: 300 less 1 leaves the 299
    // given to the content below.
    inspectorLayout->setContentsMargins(1, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither bar is shown, so a bar can't take width from the fixed 299 pixel content; a long
    // column still scrolls with the wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_inspectorContent = new QWidget;
    m_inspectorContent->setAutoFillBackground(false);
    m_inspectorContent->setFixedWidth(299); // the column less its rule; long texts wrap
    m_inspectorLayout = new QVBoxLayout(m_inspectorContent);
    m_inspectorLayout->setContentsMargins(16, 16, 16, 16);
    m_inspectorLayout->setSpacing(14);
    scroll->setWidget(m_inspectorContent);
    inspectorLayout->addWidget(scroll);
    row->addWidget(inspector);

    // The coordinator may still be writing the run's last lines.
    auto later = [this] {
        // A burst of signals collapses into one rebuild. The first sets the flag and queues a zero
        // timer, later ones return here, and rebuildInspector() clears the flag. With 20 log lines
        // arriving in one turn of the event loop, the column is built once. The timer has this
        // view as its context, so it doesn't fire after the view is gone.
        if (m_rebuildPending)
            return;
        m_rebuildPending = true;
        QTimer::singleShot(0, this, [this] { rebuildInspector(); });
    };
    using C = generation::GenerationCoordinator;
    connect(&model.coordinator(), &C::currentJobChanged, this, later);
    connect(&model.coordinator(), &C::logLinesChanged, this, later);
    connect(&model.coordinator(), &C::failedStageChanged, this, later);
    connect(this, &FailureStageView::fileLogLoaded, this, later);
    rebuildInspector();
    loadFileLog();
    loadKeptPhoto();
}

QWidget* FailureStageView::buildViewport()
{
    auto* outer = new QWidget;
    auto* margin = new QVBoxLayout(outer);
    margin->setContentsMargins(24, 24, 24, 24);
    auto* box = new generate::ImageStage;
    // A null image is presented until loadKeptPhoto() delivers the real one.
    box->present(true, QImage(), 0.5);
    box->setObjectName(QStringLiteral("keptPhoto"));
    // Held as a plain QWidget but always an ImageStage; loadKeptPhoto() relies on that when it
    // casts it back.
    m_viewport = box;
    auto* centre = new QVBoxLayout(box);
    auto* note = new FilledBox(ThemeColor::panelRaised, 12, 0.9);
    note->setObjectName(QStringLiteral("keptNote"));
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(14, 14, 14, 14);
    noteColumn->setSpacing(8);
    noteColumn->addWidget(new SymbolIcon(m_content.failed ? QStringLiteral("exclamationmark.triangle.fill")
                                                          : QStringLiteral("stop.circle"),
                                         m_content.failed ? ThemeColor::danger : ThemeColor::inkTertiary, 26),
                          0, Qt::AlignHCenter);
    noteColumn->addWidget(new ThemedLabel(QStringLiteral("Your photo and settings are kept in this project."), 12,
                                          ThemeColor::ink, QFont::Medium),
                          0, Qt::AlignHCenter);
    centre->addWidget(note, 0, Qt::AlignCenter);
    margin->addWidget(box);
    return outer;
}

// The coordinator knows the failed stage of its current job only, so the ids must match. For a job
// opened from the history while another is current, or for a stopped run, the result is empty;
// title() then falls back to its general wording and the stages card is left out.
std::optional<GenerationStage> FailureStageView::failedStage() const
{
    const auto& current = m_model.coordinator().currentJob();
    if (!m_content.failed || !m_content.job || !current || current->id != m_content.job->id)
        return std::nullopt;
    return m_model.coordinator().failedStage();
}

// Three cases: a stopped run, a failure with no known stage, and a failure with one. In the last
// the stage's title is lowercased because it continues the sentence.
QString FailureStageView::title() const
{
    if (!m_content.failed)
        return QStringLiteral("Generation stopped");
    const auto stage = failedStage();
    if (!stage)
        return QStringLiteral("Generation didn't finish");
    return QStringLiteral("Stopped while ") + RunWording::stageTitle(*stage).toLower();
}

QList<GenerationStage> FailureStageView::stagesUpTo(GenerationStage stage)
{
    // The order of this list is the order of the rows in the stages card, and stagesUpTo() takes
    // everything before the failed stage as done. A new stage has to go in at its place in the
    // run.
    const QList<GenerationStage> reached{GenerationStage::loadingModel, GenerationStage::generatingStructure,
                                         GenerationStage::generatingMesh, GenerationStage::bakingTextures,
                                         GenerationStage::exportingGLB};
    const qsizetype at = reached.indexOf(stage);
    // For generatingMesh the index is 2, so the first three stages come back, the failed one last.
    // A stage not in the list gives index -1 and is returned alone, without claiming that earlier
    // ones were reached.
    return at < 0 ? QList<GenerationStage>{stage} : reached.mid(0, at + 1);
}

// The coordinator's lines win while it still holds this job and has some, as they can be newer
// than the file. Otherwise the tail read by loadFileLog() is used, which is empty until that read
// ends.
QStringList FailureStageView::logLines() const
{
    const auto& coordinator = m_model.coordinator();
    const auto& current = coordinator.currentJob();
    if (m_content.job && current && current->id == m_content.job->id && !coordinator.logLines().isEmpty())
        return coordinator.logLines();
    return m_fileLog;
}

// Only a failed job gets a suggestion; a run the user stopped says nothing about the engine being
// too heavy.
std::optional<RecoveryPlan::Engine> FailureStageView::lighterEngine() const
{
    if (!m_content.failed || !m_content.job)
        return std::nullopt;
    return RecoveryPlan::suggestion(m_catalogue, *m_content.job, m_content.message);
}

QUrl FailureStageView::reportPage() const
{
    const QString site = core::UserDefaults::standard()
                             .stringValue(app::SupportLinks::kFeedbackSiteKey)
                             .value_or(app::SupportLinks::kDefaultFeedbackSite);
    QUrl page(site);
    QString path = page.path();
    // Trailing slashes go first so that the joined path has no double slash: "/help/" becomes
    // "/help/report/sculptory", and a site with the path "/" or none gives "/report/sculptory".
    while (path.endsWith(u'/'))
        path.chop(1);
    page.setPath(path + QStringLiteral("/report/sculptory"));
    return page;
}

QStringList FailureStageView::tailLines(const QString& path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read backwards in growing blocks until enough lines are in (or the whole file is).
    const qint64 size = file.size();
    // The block starts at 64 KiB and grows fourfold. A 1 MiB file with very long lines is read as
    // its last 64 KiB, then 256 KiB, then whole; a usual log ends after the first pass, whatever
    // its size.
    qint64 block = 64 * 1024;
    QByteArray tail;
    while (true) {
        const qint64 from = std::max<qint64>(0, size - block);
        if (!file.seek(from))
            return {};
        tail = file.read(size - from);
        QList<QByteArray> pieces = tail.split('\n');
        // Unless the read began at the start of the file, the first piece may lack its beginning,
        // and its first bytes may be the middle of a UTF-8 character. It is dropped before the
        // pieces are counted, so a cut line never helps to reach the count.
        if (from > 0)
            pieces.removeFirst(); // a cut line
        pieces.removeAll(QByteArray());
        // Reaching the start of the file ends the loop even with too few lines, so a short or
        // empty file returns what it has.
        if (pieces.size() >= count || from == 0) {
            QStringList lines;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // Starts at the last wanted line: 45 pieces with a count of 40 begin at index 5, while
            // 3 pieces begin at 0.
            for (qsizetype i = std::max<qsizetype>(0, pieces.size() - count); i < pieces.size(); ++i) {
                lines.append(decoder.decode(pieces[i]));
                // One line that isn't valid UTF-8 empties the whole result, but only the returned
                // lines are checked, not earlier ones in the file.
                if (decoder.hasError())
                    return {};
            }
            return lines;
        }
        block *= 4;
    }
}

// Reads the log's tail on a worker thread and hands it over through the watcher, whose finished
// signal runs on the GUI thread. An unreadable file yields an empty list and still emits
// fileLogLoaded(); with no job nothing is emitted.
void FailureStageView::loadFileLog()
{
    // Raised before the test for a job, so a read still under way is outdated in either case. If
    // read 1 ends after read 2 has begun, its serial no longer matches and its lines are thrown
    // away.
    const quint64 serial = ++m_logSerial;
    if (!m_content.job) {
        m_fileLog.clear();
        return;
    }
    const QString path = m_content.job->jobFolderPath + QStringLiteral("/logs.txt");
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (serial != m_logSerial)
            return; // the lines of another job
        m_fileLog = watcher->result();
        emit fileLogLoaded();
    });
    // The path is captured by value and tailLines() is static, so the worker never touches the
    // view, even if the view is destroyed first. The watcher is connected before it gets its
    // future, so a quick read can't finish unnoticed.
    watcher->setFuture(QtConcurrent::run([path] { return tailLines(path, 40); }));
}

void FailureStageView::loadKeptPhoto()
{
    if (!m_content.job)
        return;
    // The prepared image is preferred, and the original input is used only when the job has no
    // prepared path. The choice rests on the path being set, not on the file existing.
    const std::optional<QString> path = m_content.job->preparedImagePath ? m_content.job->preparedImagePath : m_content.job->inputImagePath;
    if (!path)
        return;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_keptPhoto = watcher->result();
        // A photo that couldn't be loaded arrives as a null image, which leaves the stage as
        // buildViewport() set it up.
        static_cast<generate::ImageStage*>(m_viewport)->present(true, m_keptPhoto, 0.5);
    });
    const QString file = *path;
    // Decoding and shrinking a large photo can take a while, so both happen off the GUI thread.
    // QImage may be used there, unlike QPixmap.
    watcher->setFuture(QtConcurrent::run([file] {
        const std::optional<QImage> image = core::ImageIOUtils::loadImage(file);
        return image ? core::ImageIOUtils::downscale(*image, 1024) : QImage();
    }));
}

// Builds one row: a symbol, then a heading over a detail line, both wrapping. The caller adds the
// result to a layout, which takes ownership through its parent widget.
QWidget* FailureStageView::recoveryButton(const QString& title, const QString& detail, const QString& symbol,
                                          bool primary, const std::function<void()>& action, const QString& objectName)
{
    auto* button = new RecoveryButton(primary);
    button->setObjectName(objectName);
    button->setProperty("primary", primary);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* icon = new SymbolIcon(symbol, ThemeColor::accent, 13, 18);
    icon->setWhite(primary);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* heading = new ThemedLabel(title, 12.5, ThemeColor::ink, QFont::DemiBold);
    heading->setWordWrap(true);
    auto* line = new ThemedLabel(detail, 10.5, ThemeColor::inkTertiary);
    line->setWordWrap(true);
    // The themed label colours suit a card, not the accent fill, so a primary row turns its texts
    // white; the detail line has an alpha of 217 out of 255, about 85 percent.
    if (primary) {
        heading->setStyleSheet(QStringLiteral("color: white;"));
        line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,217);"));
    }
    texts->addWidget(heading);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // The action is copied into the connection, so it stays valid after the caller's std::function
    // is gone.
    connect(button, &QAbstractButton::clicked, this, [action] { action(); });
    return button;
}

// Works out the engine afresh instead of taking it from the button, so it can also be called
// directly; without a suggestion or a job it does nothing. The steps run in order: dismiss the
// finished job, load its inputs, select the engine, start.
void FailureStageView::startOverLighter()
{
    const auto engine = lighterEngine();
    if (!engine || !m_content.job)
        return;
    // The job and the engine are local copies, so the steps after dismissFinished() don't depend
    // on m_content.
    const core::GenerationJob job = *m_content.job;
    auto& generator = m_model.generator();
    m_model.coordinator().dismissFinished(job.id);
    // Start over only on the job's own photo: when it cannot be read again the generator says
    // why, and nothing else changes.
    bool loadFailed = false;
    // The load's outcome is read from the generator's change signal: a presentedError change with
    // an error set, during the call, marks it as failed. A change that merely clears an old error
    // doesn't count.
    const QMetaObject::Connection watch =
        connect(&generator, &generation::GeneratorViewModel::changed, this, [&loadFailed, &generator](generation::GeneratorViewModel::Field field) {
            if (field == generation::GeneratorViewModel::Field::presentedError && generator.presentedError())
                loadFailed = true;
        });
    generator.loadForRegenerate(job);
    // The handler holds references to local variables, so the connection must end before this
    // method returns.
    disconnect(watch);
    if (loadFailed)
        return;
    // The engine is selected only after the photo has loaded, so a failed load doesn't switch the
    // user's engine here.
    m_model.settings().setSelectedGeneratorID(engine->id);
    generator.start();
}

// Empties the column and builds it again from the current state. Nothing kept in the old widgets
// survives, so whatever must last between rebuilds, such as whether the log is open, has to live
// in a member.
void FailureStageView::rebuildInspector()
{
    m_rebuildPending = false;
    // New parts show at once (not on the next turn of the event loop), so the column is never
    // seen half built.
    auto addShown = [this](QWidget* widget) {
        m_inspectorLayout->addWidget(widget);
        widget->show();
    };
    while (QLayoutItem* item = m_inspectorLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Detaching at once keeps the old parts from being found by object name next to their
            // replacements, while deleteLater() lets any event they are still handling finish. The
            // layout item doesn't own its widget, so the two are released separately; the final
            // stretch has no widget at all.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // Title block.
    auto* block = new QWidget;
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(
        new SymbolIcon(m_content.failed ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("stop.circle"),
                       m_content.failed ? ThemeColor::danger : ThemeColor::ink, 14));
    auto* heading = new ThemedLabel(title(), 14, m_content.failed ? ThemeColor::danger : ThemeColor::ink, QFont::DemiBold);
    heading->setObjectName(QStringLiteral("failureTitle"));
    heading->setWordWrap(true);
    titleRow->addWidget(heading, 1);
    blockLayout->addLayout(titleRow);
    auto* message = new ThemedLabel(m_content.message, 11.5, ThemeColor::inkSecondary);
    message->setObjectName(QStringLiteral("failureMessage"));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    blockLayout->addWidget(message);
    addShown(block);

    // Recovery actions.
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("recoveryActions"));
    auto* actionsLayout = new QVBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(8);
    if (m_content.edit)
        actionsLayout->addWidget(recoveryButton(QStringLiteral("Edit and Retry"),
                                                QStringLiteral("Back to Source with your photo, cutout and settings"),
                                                QStringLiteral("slider.horizontal.3"), true, m_content.edit,
                                                QStringLiteral("editAndRetry")));
    if (m_content.retry)
        actionsLayout->addWidget(recoveryButton(QStringLiteral("Try Again"), QStringLiteral("Same photo, settings and seed"),
                                                QStringLiteral("arrow.clockwise"), !m_content.edit, m_content.retry,
                                                QStringLiteral("tryAgain")));
    if (const auto engine = lighterEngine(); engine && m_content.job)
        actionsLayout->addWidget(recoveryButton(QStringLiteral("Start over with ") + engine->name,
                                                QStringLiteral("Needs about %1 GB of memory").arg(engine->neededGB),
                                                QStringLiteral("hare"), false, [this] { startOverLighter(); },
                                                QStringLiteral("startOverLighter")));
    if (m_content.fallback)
        actionsLayout->addWidget(recoveryButton(QStringLiteral("Try the Fallback Engine"),
                                                QStringLiteral("Slower, a different code path"),
                                                QStringLiteral("arrow.triangle.branch"), false, m_content.fallback,
                                                QStringLiteral("fallbackEngine")));
    if (actionsLayout->count() > 0)
        addShown(actions);
    else
        delete actions;

    // Stages reached.
    if (const auto stage = failedStage()) {
        auto* card = new CardFrame(10);
        card->setObjectName(QStringLiteral("stagesReached"));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(12, 12, 12, 12);
        rows->setSpacing(7);
        for (const GenerationStage reached : stagesUpTo(*stage)) {
            const bool failedHere = reached == *stage;
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new SymbolIcon(failedHere ? QStringLiteral("xmark.circle.fill")
                                                     : QStringLiteral("checkmark.circle.fill"),
                                          failedHere ? ThemeColor::danger : ThemeColor::success, 13));
            auto* name = new ThemedLabel(RunWording::stageTitle(reached), 12,
                                         failedHere ? ThemeColor::ink : ThemeColor::inkSecondary);
            name->setObjectName(failedHere ? QStringLiteral("failedStageRow") : QStringLiteral("reachedStageRow"));
            row->addWidget(name, 1);
            rows->addLayout(row);
        }
        addShown(card);
    }

    // The run's log.
    const QStringList lines = logLines();
    if (!lines.isEmpty()) {
        auto* log = new CollapsedLog(lines, m_logOpen, true);
        // The open state is stored in the view because each rebuild replaces the log widget;
        // without it, a log the user had closed would reopen when the next line arrived.
        connect(log, &CollapsedLog::openChanged, this, [this](bool open) { m_logOpen = open; });
        connect(log, &CollapsedLog::showFullLog, this, [this] { m_model.setShowLogConsole(true); });
        addShown(log);
    }

    // Links: side by side, or one under the other when they do not fit the column.
    auto* logs = new LinkButton(QStringLiteral("Open Logs Folder"), 11);
    logs->setObjectName(QStringLiteral("openLogsFolder"));
    connect(logs, &QPushButton::clicked, this, [this] { m_links.openLogsFolder(); });
    auto* report = new LinkButton(QStringLiteral("Report This Issue\u2026"), 11);
    report->setObjectName(QStringLiteral("reportIssue"));
    connect(report, &QPushButton::clicked, this, [this] { m_links.reportIssue(reportPage()); });
    // The room is 299 less the two 16 pixel margins, so 267. Links of 110 and 140 pixels need 262
    // with the gap of 12 and go side by side; 110 and 150 need 272 and are stacked.
    const int room = m_inspectorContent->width() - m_inspectorLayout->contentsMargins().left()
        - m_inspectorLayout->contentsMargins().right();
    const bool sideBySide = logs->width() + 12 + report->width() <= room;
    auto* linkRow = new QWidget;
    QBoxLayout* links = sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout(linkRow)) : new QVBoxLayout(linkRow);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(sideBySide ? 12 : 4);
    links->addWidget(logs);
    links->addWidget(report);
    // In a row the stretch keeps the links to the left at their own width.
    links->addStretch(1);
    addShown(linkRow);
    // Takes up the spare height so the parts stay at the top; it is removed with the rest at the
    // next rebuild.
    m_inspectorLayout->addStretch(1);
}

} // namespace sculptory::ui

#include "moc_FailureStageView.cpp"
