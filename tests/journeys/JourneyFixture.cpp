/*
 * Runs the whole program inside the test process, on the test's own home, with an engine that
 * writes a fixed box instead of generating a model. The constructor redirects the environment and
 * the shared services, launch() builds preferences, model, delegate and window in that order, and
 * endProcess() waits for work in flight before taking them down; the destructor then puts back
 * what the constructor replaced. In between, helpers send Qt events to the widgets and poll until
 * the program reacts, so they need a launch() that succeeded. The engine's run counter is how a
 * press of Generate is known to have arrived.
 */
#include "JourneyFixture.h"
#include "core/LongWorkPool.h"
#include "engines/EnginePackTestSupport.h"

#include "generation/GenerationPhase.h"
#include "ui/editor/IntakeSheets.h"
#include "ui/editor/ReadyView.h"
#include "ui/onboarding/OnboardingRules.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "support/WorkspaceFiles.h"
#include "ui/theme/Theme.h"

#include <nlohmann/json.hpp>

#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>

#include <array>
#include <cstring>

namespace sculptory::testing {

// --- The engine ------------------------------------------------------------------------------

QByteArray boxGlb()
{
    // Six faces of four corners each, with their own normals, two triangles a face.
    const std::array<std::array<float, 3>, 6> normals{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    // In all 24 vertices and 36 indices, since a corner cannot be shared between faces whose
    // normals differ.
    std::vector<float> positions;
    std::vector<float> faceNormals;
    std::vector<std::uint16_t> indices;
    for (const auto& n : normals) {
        // Two axes across the face: u, and v = n × u.
        const std::array<float, 3> u = n[0] != 0 ? std::array<float, 3>{0, 1, 0} : std::array<float, 3>{1, 0, 0};
        // With v = n × u, u × v points along n, so the corners below run counter-clockwise seen
        // from outside, which glTF takes as the front side. For n = (0, 0, 1) and u = (1, 0, 0), v
        // is (0, 1, 0).
        const std::array<float, 3> v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        // Index of this face's first corner, three floats to a vertex: 0, 4, 8 and so on to 20. It
        // has to be read before the face's own corners are pushed.
        const auto base = std::uint16_t(positions.size() / 3);
        for (const auto& [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            for (int axis = 0; axis < 3; ++axis) {
                // n reaches the face, a and b go from its middle to the corner. For n = (0, 1, 0),
                // u = (1, 0, 0), v = (0, 0, -1) and a = b = 1 the corner is (0.5, 0.7, -0.5). The
                // min and max of the position accessor below are written by hand and must follow
                // any change of 0.5 or 1.4.
                positions.push_back(0.5f * (n[axis] + a * u[axis] + b * v[axis]) * (axis == 1 ? 1.4f : 1.0f));
                faceNormals.push_back(n[axis]);
            }
        }
        // Two triangles that share the diagonal from corner 0 to corner 2; the second face, with
        // base 4, gets 4, 5, 6 and 4, 6, 7.
        for (int i : {0, 1, 2, 0, 2, 3})
            indices.push_back(std::uint16_t(base + i));
    }
    QByteArray body;
    // Pads after each block so that the next buffer view starts on a multiple of four, as its
    // float or integer data needs.
    const auto append = [&body](const void* data, qsizetype bytes) {
        body.append(static_cast<const char*>(data), bytes);
        while (body.size() % 4)
            body.append('\0');
    };
    // Lengths are of the data without padding, because the buffer views must describe only that.
    // Here they are 288, 288 and 72 bytes, which puts the normals at 288 and the indices at 576.
    const qsizetype positionBytes = qsizetype(positions.size() * sizeof(float));
    const qsizetype normalBytes = qsizetype(faceNormals.size() * sizeof(float));
    const qsizetype indexBytes = qsizetype(indices.size() * sizeof(std::uint16_t));
    append(positions.data(), positionBytes);
    const qsizetype normalOffset = body.size();
    append(faceNormals.data(), normalBytes);
    const qsizetype indexOffset = body.size();
    append(indices.data(), indexBytes);

    // The braces decide the JSON type: a list whose elements are all pairs starting with a string
    // becomes an object, and one more pair of braces around it makes an array of one object.
    // Dropping a level silently changes the document's shape.
    const nlohmann::json document{
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", body.size()}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positionBytes}, {"target", 34962}},
          {{"buffer", 0}, {"byteOffset", normalOffset}, {"byteLength", normalBytes}, {"target", 34962}},
          {{"buffer", 0}, {"byteOffset", indexOffset}, {"byteLength", indexBytes}, {"target", 34963}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", positions.size() / 3}, {"type", "VEC3"},
           {"min", {-0.5, -0.7, -0.5}}, {"max", {0.5, 0.7, 0.5}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", faceNormals.size() / 3}, {"type", "VEC3"}},
          {{"bufferView", 2}, {"componentType", 5123}, {"count", indices.size()}, {"type", "SCALAR"}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.45, 0.3, 1.0}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.6}}}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"scene", 0}};
    // A chunk's length must be a multiple of four. The JSON is filled up with spaces, which a
    // parser skips, where zero bytes would not be valid JSON.
    QByteArray json = QByteArray::fromStdString(document.dump());
    while (json.size() % 4)
        json.append(' ');
    QByteArray glb;
    const auto word = [&glb](std::uint32_t value) { glb.append(reinterpret_cast<const char*>(&value), 4); };
    word(0x46546C67);
    word(2);
    // Total length of the file: a 12-byte header, then an 8-byte chunk header before the JSON and
    // another before the binary body. Both paddings must be done by now, since they count.
    word(std::uint32_t(12 + 8 + json.size() + 8 + body.size()));
    word(std::uint32_t(json.size()));
    word(0x4E4F534A);
    glb.append(json);
    word(std::uint32_t(body.size()));
    word(0x004E4942);
    glb.append(body);
    return glb;
}

// Hands back the stream at once and fills it later: from the event loop, or from release() while
// `holding` is set.
std::unique_ptr<engines::GenerationEventStream> JourneyEngine::generate(const core::GenerationRequest& request,
                                                                         const engines::BackendContext&)
{
    ++runs;
    auto [stream, out] = engines::GenerationEventStream::make();
    Pending run{request, out, failing};
    if (holding) {
        using Event = core::GenerationProgressEvent;
        // A held run reports this much, so that the program shows a run in progress. release()
        // later sends the full sequence, starting with JobStarted again.
        out.yield(Event::JobStarted{request.jobID});
        out.yield(Event::StageStarted{core::GenerationStage::generatingMesh, QStringLiteral("Shaping")});
        out.yield(Event::Progress{core::GenerationStage::generatingMesh, 40, 55, QStringLiteral("step 4")});
        m_held.append(run);
    } else {
        // Waits for the next turn of the event loop, so the caller has its stream before the run's
        // outcome is sent. The timer captures the run and not the engine.
        QTimer::singleShot(0, [run] { complete(run); });
    }
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(stream);
}

void JourneyEngine::release()
{
    // The list is emptied before the first run completes, so a second release() finds nothing to
    // do; the destructor and endProcess() both call it without asking whether a test already did.
    for (const Pending& run : std::exchange(m_held, {}))
        complete(run);
}

void JourneyEngine::complete(const Pending& run)
{
    using Event = core::GenerationProgressEvent;
    // The stream can have ended while the run was held or queued; nothing is sent into it then,
    // and no file is written.
    if (run.out.isTerminated())
        return;
    run.out.yield(Event::JobStarted{run.request.jobID});
    run.out.yield(Event::StageStarted{core::GenerationStage::loadingModel, QStringLiteral("Loading weights")});
    run.out.yield(Event::Log{QStringLiteral("Shaping the box")});
    run.out.yield(Event::Progress{core::GenerationStage::generatingMesh, 60, 80, QStringLiteral("step 6")});
    if (run.fail) {
        // Finishing with a message is how a run fails. This comes before the job folder is made,
        // so a failing run leaves no output.
        run.out.finish(QStringLiteral("The engine gave up."));
        return;
    }
    QDir().mkpath(run.request.jobFolder);
    const QString model = QDir(run.request.jobFolder).filePath(QStringLiteral("output.glb"));
    QFile file(model);
    if (!file.open(QIODevice::WriteOnly) || file.write(boxGlb()) < 0) {
        run.out.finish(QStringLiteral("The model could not be written."));
        return;
    }
    // Closed before the artifact is announced, so that whoever opens the path finds the whole file
    // and not what was still buffered.
    file.close();
    run.out.yield(Event::Artifact{core::ArtifactKind::glb, model});
    run.out.yield(Event::JobFinished{1.5});
    run.out.finish();
}

// --- The home ----------------------------------------------------------------------------------

class JourneyFixture::MainsPower final : public app::PowerSourceProviding {
public:
    // Power is fixed to mains, and the change callback is dropped, so a laptop running the tests
    // on battery behaves like any other machine.
    bool isOnBattery() const override { return false; }
    void setOnChange(std::function<void()>) override {}
};

// Accepts the calls without holding off sleep on the machine that runs the tests.
class JourneyFixture::NoSleepHold final : public app::SleepPreventing {
public:
    void begin(const QString&) override {}
    void end() override {}
};

JourneyFixture::JourneyFixture()
    : m_power(std::make_unique<MainsPower>())
    , m_sleep(std::make_unique<NoSleepHold>())
{
    QDir().mkpath(runtime);
    // Qt expects the runtime folder to be open to its owner alone and complains about other
    // permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const auto& [name, value] :
         {std::pair{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"XDG_DATA_HOME", home + "/.local/share"},
          {"XDG_CACHE_HOME", home + "/.cache"}, {"XDG_STATE_HOME", home + "/.local/state"}, {"XDG_RUNTIME_DIR", runtime}}) {
        // Saved before it is overwritten. qgetenv() gives a null array for a variable that is not
        // set, which the destructor uses to tell unset from empty.
        m_savedEnvironment.append({name, qgetenv(name)});
        qputenv(name, value.toUtf8());
    }
    QApplication::setApplicationName(QStringLiteral("Sculptory"));
    QApplication::setApplicationVersion(kVersion);
    // Closing the main window ends the program, not the test: the test ends its "process" itself.
    QApplication::setQuitOnLastWindowClosed(false);
    useAppearance(false);
    ui::installAllViews();

    // These services are shared by the whole process, so each is copied before it is replaced. The
    // replacements give fixed answers, so the onboarding does not depend on the machine running
    // the test.
    m_savedOnboarding = ui::onboarding::onboardingServices();
    auto& onboarding = ui::onboarding::onboardingServices();
    onboarding.machineFacts = [] { return ui::onboarding::MachineFacts{QStringLiteral("AMD Ryzen 7 7840U"), true, 32, std::nullopt}; };
    onboarding.openGL33 = [] { return true; };
    onboarding.mountedVolumes = [] { return QList<ui::onboarding::VolumeInfo>{}; };
    m_savedMotion = ui::onboarding::reduceMotionReader();
    ui::onboarding::reduceMotionReader() = [](QObject*, std::function<void(bool)> done) { done(true); };
    m_savedPanes = ui::settings::paneServices();
    // Answers with `folderAnswer` as it stands at the moment of the call, so a test sets it before
    // pressing the button. The function holds `this`, and must therefore be replaced again before
    // the fixture goes.
    ui::settings::paneServices().chooseFolder = [this](QWidget*, const QString&, const QString&, const QString&) {
        return folderAnswer;
    };
    engine = std::make_shared<JourneyEngine>(QStringLiteral("trellis2-mlx"));
}

JourneyFixture::~JourneyFixture()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget != window.get())
            widget->close();
    // Held runs are let go first, as endProcess() begins by waiting for the coordinator's file
    // work.
    if (engine)
        engine->release();
    endProcess();
    // The application's showcase pictures go under this test's home: the last of them are
    // written before the home goes.
    (void)QTest::qWaitFor([] { return ui::showcase::ShowcaseImageCache::shared().isIdle(); }, 120000);
    ui::onboarding::onboardingServices() = m_savedOnboarding;
    ui::onboarding::reduceMotionReader() = m_savedMotion;
    ui::settings::paneServices() = m_savedPanes;
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    useAppearance(false);
}

// Runs before the destructor, while a window that the test left open still stands.
void JourneyFixture::TearDown()
{
    EXPECT_EQ(m_strayWindows.strays(), QStringList{}) << "widgets shown before they had a parent";
}

// Writes the workspace and preferences that a finished onboarding leaves behind. Call it before
// launch(), which opens the same preferences file; the local object here is gone by then.
void JourneyFixture::completeOnboarding()
{
    workspace = temp.makeDir("workspace/Sculptory");
    ASSERT_TRUE(writeWorkspaceConfig(dataFolder, workspace));
    makeTrellisReady(workspace);
    core::UserDefaults preferences(defaultsFile);
    preferences.setValue("onboardingComplete", true);
    preferences.setValue("lastSeenVersion", kVersion);
    preferences.setValue("selectedGeneratorID", QStringLiteral("microsoft-trellis2-4b"));
    preferences.setValue("autoEngine", false);
}

// Starts the program as main would, with `opened` as the files given to it. After endProcess() it
// can be called again on the same home, which plays a restart. A failing ASSERT leaves only this
// function, so `window` may still be null afterwards.
void JourneyFixture::launch(const QStringList& opened)
{
    ASSERT_FALSE(window) << "one launch at a time";
    defaults = std::make_unique<core::UserDefaults>(defaultsFile);
    app::AppModel::Options options;
    // A plain pointer, like the power source and sleep preventer below: the fixture keeps
    // ownership, and the preferences must outlive the model.
    options.defaults = defaults.get();
    options.hostingTests = false;
    options.runnerScriptsFolder = buildPath(QStringLiteral("share/sculptory/engines"));
    options.photogrammetrySupported = [] { return false; };
    options.watchMounts = false;
    options.currentVersion = kVersion;
    options.physicalMemoryGB = 64;
    options.powerSource = m_power.get();
    options.sleepPreventer = m_sleep.get();
    // Only the first backend is reachable through `engine`; runs of the second are neither counted
    // in engine->runs nor held or failed by a test.
    options.backends = {engine, std::make_shared<JourneyEngine>(QStringLiteral("trellis2"))};
    model = std::make_unique<app::AppModel>(std::move(options));
    ASSERT_EQ(model->applicationSupportPath(), dataFolder) << "the data folder has one Sculptory level";
    const auto loaded = [&] { return model->isLibraryLoaded() && model->drafts().isLoaded(); };
    // Files opened at launch: no turn of the event loop between the model and the window, so
    // the library's answer comes after them, as it does when the program starts.
    if (opened.isEmpty()) {
        ASSERT_TRUE(QTest::qWaitFor(loaded, 10000));
    }
    ui::Theme::instance().setPreferenceRaw(model->settings().appearanceRaw());
    delegate = std::make_unique<app::AppDelegate>();
    QList<QUrl> urls;
    for (const QString& path : opened)
        urls << QUrl::fromLocalFile(path);
    if (!urls.isEmpty())
        delegate->open(urls);
    window = std::make_unique<ui::MainWindow>(*model, *delegate);
    window->show();
    // With opened files this is the first wait for the library; without them it is already
    // satisfied.
    ASSERT_TRUE(QTest::qWaitFor(loaded, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    QApplication::processEvents();
}

// True once the main window is hidden, within ten seconds. The objects behind it stay until
// endProcess().
bool JourneyFixture::quitWithCtrlQ()
{
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get(), 2000);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    return QTest::qWaitFor([&] { return !window->isVisible(); }, 10000);
}

// Ends the program in place, and does no harm when nothing was launched or it has already ended.
// The work is waited for while the model still exists, then the objects go in the reverse order of
// their use.
void JourneyFixture::endProcess()
{
    if (model) {
        model->coordinator().waitForFileWork();
        QApplication::processEvents();
        if (engine)
            engine->release();
        model->coordinator().shutdown();
        model->generator().waitForBackgroundWork();
        model->drafts().waitForSaves();
    }
    // The window goes first because it was built on references to the model and the delegate; the
    // preferences go last because the model has a plain pointer to them.
    window.reset();
    QApplication::processEvents();
    model.reset();
    delegate.reset();
    defaults.reset();
    // Background work the model started and no longer waits for (a finished job's preview
    // frames, a model being loaded) ends before the test's folders go.
    core::longWorkPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

// --- Acting as a person ---------------------------------------------------------------------

QString JourneyFixture::makePhoto(const QString& name, QColor color)
{
    QImage image(QSize(480, 360), QImage::Format_RGB32);
    image.fill(QColor(235, 235, 230));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(150, 70, 180, 230));
    // The painter must let go of the image before it is saved. The suffix of `name` chooses the
    // file format.
    painter.end();
    QDir().mkpath(temp.filePath("photos"));
    const QString path = temp.filePath("photos/" + name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Drops local files on the middle of the editor by sending the drag events directly, without a
// real drag. `data` has to live through both events, which only point to it.
void JourneyFixture::dropOnEditor(const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    ui::editor::EditorView* editor = editorView();
    ASSERT_TRUE(editor && editor->isVisible());
    const QPoint at = editor->rect().center();
    // The event goes to the innermost child there, as with a real drop; Qt offers the enter event
    // to its parents until one accepts, and then sends the drop to that same widget. Without the
    // enter event the drop would reach nobody.
    QWidget* under = editor->childAt(at);
    QWidget* target = under ? under : editor;
    const QPoint local = target->mapFrom(editor, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    QApplication::processEvents();
}

// Presses Generate, accepts the dialogs that may come in between, and returns true once the engine
// has begun a new run. The early returns record no test failure themselves, so the caller must
// check the result.
bool JourneyFixture::pressGenerateAndAnswer()
{
    auto* ready = qobject_cast<ui::editor::ReadyView*>(editorView()->stageView());
    if (!ready)
        return false;
    if (!QTest::qWaitFor([&] { return ready->generateButton()->isEnabled(); }, 10000))
        return false;
    // At launch the engine packs move into the workspace, and until they are in, Generate
    // answers that nothing can generate (on a busy machine the move outlasts the first steps).
    if (!QTest::qWaitFor([&] { return !model->coordinator().engineMoveHold(); }, 60000))
        return false;
    // Runs are compared with this count rather than with zero, so a second generation in one test
    // is recognised too.
    const int before = engine->runs;
    QTest::mouseClick(ready->generateButton(), Qt::LeftButton);
    const bool started = QTest::qWaitFor(
        [&] {
            // Searched anew on every poll, because the memory question and the subject preview can
            // appear late or one after the other.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                if (widget->objectName() == QLatin1String("memory"))
                    if (auto* go = widget->findChild<QPushButton*>("acceptButton"))
                        QTest::mouseClick(go, Qt::LeftButton);
                if (widget->objectName() == QLatin1String("subjectPreview"))
                    if (auto* go = widget->findChild<QPushButton*>("generateButton"))
                        QTest::mouseClick(go, Qt::LeftButton);
            }
            return engine->runs > before;
        },
        60000);
    if (!started) {
        // What stood in the way: the windows on screen and where the run is.
        QStringList shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible()) {
                shown << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
                if (auto* box = qobject_cast<QMessageBox*>(widget))
                    shown.last() += QStringLiteral(" saying \"%1 %2\"").arg(box->text(), box->informativeText());
            }
        ADD_FAILURE() << "Generate started no run; windows shown: " << shown.join(QStringLiteral(", ")).toStdString()
                      << "; phase " << int(model->coordinator().phase().kind) << "; route "
                      << int(editorView()->currentRoute().stage);
    }
    return started;
}

bool JourneyFixture::waitForPhase(generation::GenerationPhase::Kind kind, int ms)
{
    // Compares the phase at each poll only, so a phase that passes quickly between two polls can
    // be missed; wait for one that lasts.
    return QTest::qWaitFor([&] { return model->coordinator().phase().kind == kind; }, ms);
}

QString JourneyFixture::title() const { return project().titleLabel()->text(); }
QString JourneyFixture::subtitle() const { return project().subtitleLabel()->text(); }

QStringList JourneyFixture::sidebarRows() const
{
    QStringList rows;
    for (const ui::SidebarProject& row : sidebar().projectModel()->rows())
        rows << row.name + QStringLiteral(" | ") + row.subtitle;
    return rows;
}

QString JourneyFixture::scopeCount(int scopeRow) const
{
    // The role has to be the one under which the scope list's model keeps its count.
    return sidebar().scopeList()->model()->index(scopeRow, 0).data(Qt::UserRole + 1).toString();
}

bool JourneyFixture::clickRow(const QString& name)
{
    QListView* list = sidebar().projectList();
    const auto& rows = sidebar().projectModel()->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].name != name)
            continue;
        const QRect rect = list->visualRect(sidebar().projectModel()->index(i));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
        // Returns right after the click, as selecting a row may change the list being walked. Of
        // rows with equal names the first is taken.
        return true;
    }
    return false;
}

QMenu* JourneyFixture::openRowMenu(const QString& name)
{
    QListView* list = sidebar().projectList();
    const auto& rows = sidebar().projectModel()->rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].name != name)
            continue;
        const QPoint at = list->visualRect(sidebar().projectModel()->index(i)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        QMenu* menu = nullptr;
        // The menu must open without blocking: with exec() the sendEvent above would not return
        // until it closed. The result is null if no menu appears within three seconds.
        static_cast<void>(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000));
        return menu;
    }
    return nullptr;
}

QAction* JourneyFixture::findAction(const QMenu& menu, const QString& text)
{
    // Compares the exact text, including any "&", and does not look into submenus.
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

void JourneyFixture::shoot(const QString& name, bool bothAppearances)
{
    const auto one = [&] {
        // Gives pending layout and painting time to finish before the picture is taken.
        QTest::qWait(60);
        saveViewScreenshot(*window, QStringLiteral("journeys"), name);
    };
    if (bothAppearances)
        inBothAppearances([&](bool) { one(); });
    else
        one();
}

void JourneyFixture::shootWidget(QWidget& widget, const QString& name)
{
    inBothAppearances([&](bool) {
        QTest::qWait(60);
        saveViewScreenshot(widget, QStringLiteral("journeys"), name);
    });
}

} // namespace sculptory::testing
