/*
 * Runs the first-run walkthrough as one replaceable page above a lasting footer, with a splash in
 * front where the computer qualifies. Changes in the model or in the shared view state go through
 * rebuildLater(), which merges them into one rebuild() from the event loop, while moving between
 * steps rebuilds at once. rebuild() makes the page for m_step and then brings the footer into line
 * with it. Graphics and drive checks run on a worker pool and post their results back to the GUI
 * thread. stepperOnScreen() ties the application-wide swipe filter and the drive reading to the
 * time the steps are visible.
 */
#include "ui/onboarding/OnboardingView.h"

#include "app/AppModel.h"
#include "app/system/Diagnostics.h"
#include "core/AppError.h"
#include "core/AppSettings.h"
#include "core/ErrorCatalog.h"
#include "core/LongWorkPool.h"
#include "core/SystemMemory.h"
#include "render/OffscreenContext.h"
#include "storage/ModelDownloadManager.h"
#include "storage/StorageMonitor.h"
#include "ui/onboarding/OnboardingSteps.h"
#include "ui/onboarding/WelcomeSplash.h"
#include "ui/settings/engines/EngineWatch.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/shell/ErrorAlert.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace sculptory::ui::onboarding {

// One shared set, returned by reference, so a replaced function takes effect at the next use. The
// constructor calls machineFacts directly, whereas the other two run on worker threads and must
// not touch widgets.
OnboardingServices& onboardingServices()
{
    static OnboardingServices services{
        [] {
            // openGL33 is not filled in here; checkGraphics() sets it later, once the worker has
            // tried to make a context.
            MachineFacts facts;
            facts.processorName = app::MachineFacts::current().chip;
            // Both the build and the processor must be 64-bit: WordSize is that of the build, and
            // names such as "x86_64" and "arm64" contain "64" while "i386" does not.
            facts.is64Bit = QSysInfo::WordSize == 64 && QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
            facts.memoryGB = core::physicalMemoryGB();
            return facts;
        },
        [] { return render::OffscreenContext::create() != nullptr; },
        [] { return storage::ExternalWorkspaceManager::mountedVolumes(); },
    };
    return services;
}

namespace {

// The step capsules: the steps reached in the accent colour, the current one wider.
class StepCapsules : public QWidget {
public:
    explicit StepCapsules(QWidget* parent)
        : QWidget(parent)
    {
        // One wide capsule, three narrow ones and three gaps: 22 + 42 + 15 = 79. The total is the
        // same at whichever step, so the footer does not shift.
        setFixedSize(22 + 14 * (OnboardingView::kStepCount - 1) + 5 * (OnboardingView::kStepCount - 1), 4);
    }
    void setStep(int step)
    {
        m_step = step;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // At step 1 the capsules start at 0, 19, 46 and 65, and the last one ends at 79, the fixed
        // width.
        qreal x = 0;
        for (int i = 0; i < OnboardingView::kStepCount; ++i) {
            const qreal width = i == m_step ? 22 : 14;
            painter.setBrush(Theme::color(i <= m_step ? ThemeColor::accent : ThemeColor::hairlineStrong));
            painter.drawRoundedRect(QRectF(x, 0, width, 4), 2, 2);
            x += width + 5;
        }
    }

private:
    int m_step = 0;
};

// The splash giving way to the steps, drawn from a picture of each: the splash rises out at
// the top edge and fades, while the steps rise in from the bottom edge and fade in.
class SplashLeaving : public QWidget {
public:
    SplashLeaving(QPixmap splash, QPixmap stepper, QWidget* parent)
        : QWidget(parent)
        , m_splash(std::move(splash))
        , m_stepper(std::move(stepper))
    {
        // resizeEvent() finds the cover by this name, so the two must match.
        setObjectName(QStringLiteral("splashLeaving"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Both pictures are partly see-through during the change, so the fill keeps the live steps
        // underneath from showing through.
        painter.fillRect(rect(), Theme::color(ThemeColor::panel));
        const qreal h = height();
        // At progress 0.25 and height 800, the splash is drawn at y = -200 with opacity 0.75 and
        // the steps at y = 600 with opacity 0.25.
        painter.setOpacity(1.0 - m_progress);
        painter.drawPixmap(QPointF(0, -h * m_progress), m_splash);
        painter.setOpacity(m_progress);
        painter.drawPixmap(QPointF(0, h * (1.0 - m_progress)), m_stepper);
    }

private:
    QPixmap m_splash;
    QPixmap m_stepper;
    double m_progress = 0;
};

} // namespace

OnboardingView::OnboardingView(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("onboarding"));
    setWindowTitle(QStringLiteral("Welcome to Sculptory"));
    m_machine = onboardingServices().machineFacts();
    // The callbacks reach m_prompts through `this` when they run, so they must not be called
    // before this assignment is done.
    m_prompts = new settings::InstallPrompts(
        model, this,
        [this](const storage::ModelManifest& row) {
            // "I agree and download": the agreement is kept, so this engine is not asked again.
            auto agreed = m_model.settings().agreedModelLicenses();
            agreed.insert(row.id);
            m_model.settings().setAgreedModelLicenses(agreed);
            startInstall(row);
        },
        [this](const storage::ModelManifest& row) {
            // The licence question is skipped for an engine with no licence note and for one whose
            // id is already among the stored agreements.
            if (!row.licenseNote.isEmpty() && !m_model.settings().agreedModelLicenses().contains(row.id))
                m_prompts->askLicence(row);
            else
                startInstall(row);
        });

    m_stack = new QStackedLayout(this);
    m_stepper = new QWidget(this);
    m_stepper->setObjectName(QStringLiteral("stepper"));
    auto* column = new QVBoxLayout(m_stepper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* area = new FilledPanel(ThemeColor::panel, m_stepper);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(area);
    m_scroll->setObjectName(QStringLiteral("stepArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    areaLayout->addWidget(m_scroll);
    column->addWidget(area, 1);

    auto* footer = new FilledPanel(ThemeColor::panelRaised, m_stepper);
    footer->setObjectName(QStringLiteral("footer"));
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(new HairlineRule(footer));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* back = new ThemedButton(ThemedButton::Kind::quiet, QString(), 12, footer);
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow.left"), ThemeColor::ink));
    back->setToolTip(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Back"));
    m_back = back;
    row->addWidget(m_back);
    row->addStretch(1);
    m_progress = new QWidget(footer);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(8);
    auto* capsules = new StepCapsules(m_progress);
    capsules->setObjectName(QStringLiteral("capsules"));
    progressRow->addWidget(capsules);
    m_progressText = new ThemedLabel({}, pixelFont(10), ThemeColor::inkTertiary, m_progress);
    m_progressText->setFont(pixelFont(10, QFont::Normal, true));
    m_progressText->setObjectName(QStringLiteral("progressText"));
    progressRow->addWidget(m_progressText);
    row->addWidget(m_progress);
    m_open = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Open Sculptory"), 13, footer);
    m_open->setObjectName(QStringLiteral("openSculptory"));
    row->addWidget(m_open);
    row->addStretch(1);
    m_forward = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Get Started"), 13, footer);
    m_forward->setObjectName(QStringLiteral("forward"));
    row->addWidget(m_forward);
    // On the last step this stands in for the hidden forward button, opposite Back, so that the
    // Open button sits about the middle between the two stretches.
    m_placeholder = new QWidget(footer);
    m_placeholder->setFixedSize(28, 1);
    row->addWidget(m_placeholder);
    footerColumn->addLayout(row);
    column->addWidget(footer);

    // The splash opens the walkthrough where the steps can lead on; a computer that falls
    // short goes straight to the welcome step, which says why.
    m_showSplash = m_machine.is64Bit && m_machine.memoryGB >= kMinimumMemoryGB;
    if (m_showSplash) {
        m_splash = new WelcomeSplashView([this] { getStarted(); }, this);
        // A QStackedLayout makes the first widget added the current one, so the splash has to go
        // in before the stepper.
        m_stack->addWidget(m_splash);
    }
    m_stack->addWidget(m_stepper);

    connect(m_back, &QAbstractButton::clicked, this, &OnboardingView::goBack);
    connect(m_forward, &QAbstractButton::clicked, this, &OnboardingView::advance);
    connect(m_open, &QAbstractButton::clicked, this, &OnboardingView::finish);

    // These sources can fire several times in a row, so they all ask for a deferred rebuild
    // instead of rebuilding directly.
    auto* watch = new settings::EngineWatch(model, this);
    connect(watch, &settings::EngineWatch::changed, this, &OnboardingView::rebuildLater);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::configChanged, this, &OnboardingView::rebuildLater);
    connect(&model.workspace(), &storage::ExternalWorkspaceManager::isVolumeMountedChanged, this, &OnboardingView::rebuildLater);
    connect(&model.storage(), &storage::StorageMonitor::freeSpaceChanged, this, &OnboardingView::rebuildLater);
    connect(&model.settings(), &core::AppSettings::selectedGeneratorIDChanged, this, &OnboardingView::rebuildLater);
    // A replay from the Debug tab starts again from the first step.
    connect(&model.settings(), &core::AppSettings::onboardingCompleteChanged, this, [this] {
        if (!m_model.settings().onboardingComplete() && m_step != 0) {
            m_step = 0;
            rebuild();
        }
    });

    checkGraphics();
    // The first build is direct, so the page and the footer's state exist before the view is first
    // shown.
    rebuild();
}

OnboardingView::~OnboardingView()
{
    if (m_swipeInstalled)
        qApp->removeEventFilter(this);
}

void OnboardingView::checkGraphics()
{
    // The view may be destroyed while the worker runs. The worker only carries the QPointer along;
    // it is tested and used on the GUI thread, where the view lives, so the view cannot vanish
    // between test and use.
    QPointer<OnboardingView> self(this);
    auto check = onboardingServices().openGL33;
    (void)QtConcurrent::run(core::longWorkPool(), [self, check] {
        const bool supported = check();
        // Posting to the application object runs the function on the GUI thread and does not need
        // the view to be alive still.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, supported] {
            if (!self)
                return;
            self->m_machine.openGL33 = supported;
            // The splash may have left before the result arrives.
            if (self->m_splash)
                self->m_splash->setGraphicsAvailable(supported);
            self->rebuildLater();
        });
    });
}

// Works like checkGraphics(). m_volumes keeps the earlier list until the new one is delivered, so
// a page built in between still has drives to show.
void OnboardingView::readVolumes()
{
    QPointer<OnboardingView> self(this);
    auto read = onboardingServices().mountedVolumes;
    (void)QtConcurrent::run(core::longWorkPool(), [self, read] {
        const QList<VolumeInfo> volumes = read();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, volumes] {
            if (!self)
                return;
            self->m_volumes = volumes;
            self->rebuildLater();
        });
    });
}

// Does nothing once the splash has been dismissed, so a second click during the animation cannot
// start another. m_showSplash is true only while m_splash exists, which is why the pointer is used
// without a test.
void OnboardingView::getStarted()
{
    if (!m_showSplash)
        return;
    m_showSplash = false;
    // With nothing on screen there is nothing to animate. showEvent() will report the steps as on
    // screen when the view appears.
    if (!isVisible()) {
        m_stack->setCurrentWidget(m_stepper);
        m_splash->deleteLater();
        m_splash = nullptr;
        return;
    }
    // While this is set, showEvent() and stepperShown() do not count the steps as on screen,
    // although the stepper is already the current widget.
    m_leavingSplash = true;
    // The splash is pictured before the switch, while it is still the current widget.
    const QPixmap leaving = m_splash->grab();
    m_stack->setCurrentWidget(m_stepper);
    // Pending layout work is delivered now, since the stepper has only just become current and
    // would otherwise be pictured before its contents are in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap entering = m_stepper->grab();
    auto* cover = new SplashLeaving(leaving, entering, this);
    // The cover is not in the stacked layout, so its size is set by hand here and again in
    // resizeEvent().
    cover->setGeometry(rect());
    cover->show();
    cover->raise();

    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kSplashLeaveMilliseconds);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself and has to end at (1, 1); the two control points make
    // it slow at both ends.
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(easeInOut);
    connect(animation, &QVariantAnimation::valueChanged, cover, [cover](const QVariant& value) {
        cover->setProgress(value.toDouble());
    });
    // The flag is cleared before the steps are reported. The view may have been hidden during the
    // animation, so isVisible() is asked again; if it is hidden, the next showEvent() does the
    // reporting. Focus goes to the forward button because the splash is about to be deleted.
    connect(animation, &QVariantAnimation::finished, this, [this, cover] {
        cover->deleteLater();
        m_splash->deleteLater();
        m_splash = nullptr;
        m_leavingSplash = false;
        stepperOnScreen(isVisible());
        m_forward->setFocus();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool OnboardingView::stepperShown() const
{
    return !m_showSplash && !m_leavingSplash && isVisible();
}

// m_swipeInstalled also records that the steps are already on screen. Repeated calls with the same
// value therefore neither install the filter twice nor emit stepperEntered again, but hiding and
// showing the view does emit it again.
void OnboardingView::stepperOnScreen(bool onScreen)
{
    // Swipes move the steps only while they are on screen.
    if (onScreen && !m_swipeInstalled) {
        qApp->installEventFilter(this);
        m_swipeInstalled = true;
        readVolumes(); // each time the steps come on screen, so the drive list is fresh
        rebuildLater();
        emit stepperEntered();
    } else if (!onScreen && m_swipeInstalled) {
        qApp->removeEventFilter(this);
        m_swipeInstalled = false;
    }
}

// The same rule enables the forward button and guards advance(). The workspace step needs both a
// chosen workspace and its volume mounted, so unplugging the drive blocks it again; the engines
// step lets the user go on without an engine.
bool OnboardingView::canContinue() const
{
    switch (m_step) {
    case 0: return machineSupported(m_machine);
    case 1: return m_model.workspace().config().has_value() && m_model.workspace().isVolumeMounted();
    default: return true;
    }
}

void OnboardingView::advance()
{
    // The test is needed here as well as on the button, because a swipe calls this directly.
    if (m_step >= kStepCount - 1 || !canContinue())
        return;
    ++m_step;
    if (m_step == 1)
        readVolumes();
    // Rebuilding before the signal means that listeners to stepChanged find the new page and
    // footer in place.
    rebuild();
    emit stepChanged(m_step);
}

void OnboardingView::goBack()
{
    // Going back has no condition other than a step to go back to, so a swipe on the first step is
    // ignored.
    if (m_step <= 0)
        return;
    --m_step;
    if (m_step == 1)
        readVolumes();
    rebuild();
    emit stepChanged(m_step);
}

void OnboardingView::finish()
{
    core::AppSettings& settings = m_model.settings();
    // The version first: completing onboarding shows the project window at once, and a new
    // user has nothing to catch up on in What's New.
    settings.setLastSeenVersion(QCoreApplication::applicationVersion());
    settings.setOnboardingComplete(true);
    m_model.storage().refreshFreeSpace();
    m_model.refreshBackendHealth();
    // The desktop asks nobody for permission to notify, so there is nothing to request.
    if (m_model.modelDownloads().isDownloadingAnything() && viewSlots().showActivityWindow)
        viewSlots().showActivityWindow();
}

void OnboardingView::setPickedParent(const std::optional<QString>& folder, bool resetAcceptInternal)
{
    // An acceptance of the internal disk belongs to an earlier choice; the caller says whether it
    // should lapse with the new folder.
    m_pickedParent = folder;
    if (resetAcceptInternal)
        m_acceptInternal = false;
    rebuildLater();
}

void OnboardingView::setAcceptInternal(bool accept)
{
    m_acceptInternal = accept;
    rebuildLater();
}

void OnboardingView::setChangingWorkspace(bool changing)
{
    m_changingWorkspace = changing;
    rebuildLater();
}

void OnboardingView::setShowUnrunnable(bool show)
{
    m_showUnrunnable = show;
    rebuildLater();
}

void OnboardingView::adopt(const QString& folder)
{
    const core::Status adopted = m_model.workspace().adoptWorkspace(folder);
    // On failure the picked folder and the changing state stay as they were, so the user can try
    // again from the same page. They are cleared only after the workspace has been adopted.
    if (!adopted) {
        QMessageBox* box = showAppError(this, adopted.error(), &m_model);
        box->setObjectName(QStringLiteral("onboardingError"));
        return;
    }
    m_model.storage().refreshFreeSpace();
    m_model.refreshBackendHealth();
    m_changingWorkspace = false;
    m_pickedParent.reset();
    rebuildLater();
}

// Deferring matters for more than speed: a request can come from a control on the page that
// rebuild() deletes, and that control's handler must return first. Free space and workspace
// changes in the same pass give one rebuild. The flag is cleared before rebuild(), so a change
// made during it schedules another. With the view as context, the timer's call is dropped if the
// view is destroyed.
void OnboardingView::rebuildLater()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void OnboardingView::rebuild()
{
    // Read before the old page is taken out, since the scroll bar's value does not survive the
    // exchange.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    QWidget* page = new FilledPanel(ThemeColor::panel, m_scroll);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(20, 34, 20, 34);
    outer->addStretch(1);
    QWidget* content = nullptr;
    switch (m_step) {
    case 0: content = makeWelcomeStep(*this, page); break;
    case 1: content = makeWorkspaceStep(*this, page); break;
    case 2: content = makeEnginesStep(*this, page); break;
    default: content = makeReadyStep(*this, page); break;
    }
    content->setObjectName(QStringLiteral("step%1").arg(m_step));
    content->setMaximumWidth(620);
    // The view's width less 80, held between 320 and 620: a width of 500 gives 420, 900 gives 620
    // and 350 gives 320.
    content->setMinimumWidth(std::min(620, std::max(320, width() - 80)));
    // The stretch of 100 against 1 on each side gives the content nearly all the width up to its
    // maximum; what is left over centres it.
    outer->addWidget(content, 100);
    outer->addStretch(1);
    // The object name identifies the step. The same name means a refresh, which keeps the scroll
    // position, while another step starts at the top. This has to be read before the old page,
    // which owns m_content, is deleted.
    const bool sameStep = m_content && m_content->objectName() == content->objectName();
    m_content = content;
    // takeWidget() hands ownership back, so the old page is deleted here. On the first build it
    // returns null, which delete accepts.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(page);
    if (sameStep)
        m_scroll->verticalScrollBar()->setValue(scrolled);
    refreshFooter();
}

void OnboardingView::refreshFooter()
{
    const bool last = m_step == kStepCount - 1;
    auto* effect = m_back;
    effect->setEnabled(m_step > 0);
    // Invisible on the first step, but it keeps its place.
    QSizePolicy keep = m_back->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keep);
    m_back->setVisible(m_step > 0);
    m_progress->setVisible(!last);
    // StepCapsules has no Q_OBJECT, so it is found by object name and then cast. The name must
    // stay the one given in the constructor.
    static_cast<StepCapsules*>(m_progress->findChild<QWidget*>(QStringLiteral("capsules")))->setStep(m_step);
    m_progressText->setText(progressText(m_step, kStepCount));
    m_open->setVisible(last);
    m_forward->setVisible(!last);
    m_forward->setText(m_step == 0 ? QStringLiteral("Get Started") : QStringLiteral("Continue"));
    // Asked again at each rebuild, so mounting the drive or choosing a workspace enables the
    // button without a change of step.
    m_forward->setEnabled(canContinue());
    m_placeholder->setVisible(last);
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While the splash covers the steps or is leaving, the end of its animation reports them
    // instead.
    if (!m_showSplash && !m_leavingSplash)
        stepperOnScreen(true);
    rebuildLater();
}

void OnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Takes the filter off the application, so wheel events elsewhere are not read as swipes while
    // the walkthrough is hidden.
    stepperOnScreen(false);
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The splash's leaving keeps covering the whole walkthrough.
    if (auto* cover = findChild<QWidget*>(QStringLiteral("splashLeaving"), Qt::FindDirectChildrenOnly))
        cover->setGeometry(rect());
}

// Sits on the application and so sees events for other objects too. Wheel events are only
// observed: returning false lets the page scroll as usual.
bool OnboardingView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // Only touchpads report pixel deltas with gesture phases; a mouse wheel never swipes.
    if (wheel->pixelDelta().isNull() && wheel->phase() != Qt::ScrollEnd)
        return false;
    switch (wheel->phase()) {
    case Qt::ScrollBegin:
        m_swipeX = m_swipeY = 0;
        break;
    case Qt::ScrollUpdate:
        m_swipeX += wheel->pixelDelta().x();
        m_swipeY += wheel->pixelDelta().y();
        break;
    case Qt::ScrollEnd:
        // A swipe must be more sideways than vertical and longer than 40. Sums of -60 and 10 move
        // forward, 60 and 10 move back, and 45 and 50 count as scrolling.
        if (std::abs(m_swipeX) > std::abs(m_swipeY) && std::abs(m_swipeX) > 40) {
            // After the event is delivered: the move replaces the step its target lies in.
            const bool forward = m_swipeX < 0;
            QTimer::singleShot(0, this, [this, forward] { forward ? advance() : goBack(); });
        }
        m_swipeX = m_swipeY = 0;
        break;
    default: break;
    }
    return false;
}

} // namespace sculptory::ui::onboarding

#include "moc_OnboardingView.cpp"
