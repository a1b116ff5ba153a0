/*
 * Builds the page where a photo is prepared and a generation started: a canvas column on the left
 * and a 300-pixel action column on the right. Changes in the model, settings, storage and
 * downloads arrive as signals and go to scheduleRefresh(), which folds them into one queued
 * refresh(). That reads the model afresh, updates the canvas, tears down and rebuilds the smaller
 * rows and cards, and sets the Generate button from the answers of ReadyRules to inputs(). Crop
 * and compare state live in this class alone, so their handlers call refresh() directly. While
 * shown, the page also filters the application's keys and samples free memory on a timer.
 */
#include "ui/editor/ReadyView.h"

#include "app/AppModel.h"
#include "app/ModelAvailability.h"
#include "app/system/MemoryProbe.h"
#include "core/AppSettings.h"
#include "core/KeyboardShortcutStore.h"
#include "core/ShortcutCommand.h"
#include "core/WorkspaceConfig.h"
#include "generation/CutoutEngine.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/ModelManifest.h"
#include "storage/StorageMonitor.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/HighDetailTextureRow.h"
#include "ui/editor/PhotoCanvas.h"
#include "ui/editor/SetupSections.h"
#include "ui/editor/ViewsCard.h"
#include "ui/shell/ViewSlots.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sculptory::ui::editor {

using Field = generation::GeneratorViewModel::Field;
using Mode = generation::GeneratorViewModel::CutoutEditMode;

namespace {

// A null shared image becomes a null QImage, so callers can pass on an absent picture without
// checking it first.
QImage imageOf(const generation::SharedImage& image) { return image ? *image : QImage(); }

// A capsule on the raised panel colour with a hairline, holding a row of controls.
class Capsule : public QWidget {
public:
    explicit Capsule(QWidget* parent)
        : QWidget(parent)
    {
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintControlCapsule(*this, 0.94);
    }
};

// How far the floating toolbar stays from the canvas's edges.
constexpr int kToolbarInset = 12;

// The photo toolbar. Where the canvas is narrower than the whole row, the buttons drop their
// titles (their tooltips still name them) and then the compare hint goes, so that every
// button, Discard last, stays in reach.
class PhotoToolbar : public Capsule {
public:
    explicit PhotoToolbar(QWidget* parent)
        : Capsule(parent)
    {
        setObjectName(QStringLiteral("photoToolbar"));
    }

    void setHint(QWidget* hint) { m_hint = hint; }
    // Only buttons that carry a title belong here, because setCompactness() switches exactly these
    // between text and icon. The plain pointers hold as long as the buttons are children of this
    // bar and go with it.
    void addTitled(QToolButton* button) { m_titled.append(button); }

    // Tries the three levels from the roomiest on and stops at the first whose size hint fits.
    // Starting at 0 on each call is what brings the titles back when the canvas grows again. If
    // even level 2 is too wide, the bar stays at level 2.
    void fitWithin(int width)
    {
        for (int level = 0; level <= 2; ++level) {
            setCompactness(level);
            if (sizeHint().width() <= width)
                return;
        }
    }

private:
    // Level 0 shows titles and hint, level 1 icons and hint, level 2 icons alone.
    void setCompactness(int level)
    {
        for (QToolButton* button : std::as_const(m_titled))
            button->setToolButtonStyle(level >= 1 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        if (m_hint)
            m_hint->setVisible(level < 2);
        // fitWithin() reads the size hint straight after this call. The layout caches its sizes,
        // so without a forced recalculation here the loop would measure the previous level.
        if (layout()) {
            layout()->invalidate();
            layout()->activate();
        }
    }

    // Stays null when there is nothing to compare, since the hint is made only for a photo with a
    // prepared image.
    QPointer<QWidget> m_hint;
    QList<QToolButton*> m_titled;
};

// The crop row: the aspect choices and Reset on the leading side, Cancel and Apply on the
// trailing one; where the column is too narrow for both on one line, Cancel and Apply move to
// a second line of their own.
class CropRow : public QWidget {
public:
    explicit CropRow(QWidget* parent)
        : QWidget(parent)
        , m_choices(new QWidget(this))
        , m_actions(new QWidget(this))
    {
        // The height depends on the width, one line or two, so the row has to announce that to the
        // layout above it. Without it the second line would get no room of its own.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QWidget* choices() const { return m_choices; }
    QWidget* actions() const { return m_actions; }

    // The size of the one-line form, which fitsOneLine() also measures against. Choices 250 wide
    // and actions 170 wide give 250 + 16 + 170 = 436.
    QSize sizeHint() const override
    {
        const QSize choices = m_choices->sizeHint();
        const QSize actions = m_actions->sizeHint();
        return {choices.width() + kGap + actions.width(), std::max(choices.height(), actions.height())};
    }
    // Only the wider of the two groups is demanded, not their sum; otherwise the column could
    // never become narrow enough for the two-line form to be used.
    QSize minimumSizeHint() const override
    {
        return {std::max(m_choices->sizeHint().width(), m_actions->sizeHint().width()), sizeHint().height()};
    }
    bool hasHeightForWidth() const override { return true; }
    // With both groups 28 high this gives 28 on one line and 28 + 8 + 28 = 64 on two. It has to
    // use the same test as resizeEvent(), or the reserved height would not match the placement.
    int heightForWidth(int width) const override
    {
        if (fitsOneLine(width))
            return sizeHint().height();
        return m_choices->sizeHint().height() + kLineGap + m_actions->sizeHint().height();
    }

protected:
    // Places the two groups by hand, as the row itself has no layout. Both keep their size hints,
    // except that choices wider than the row are cut to its width in the two-line form.
    void resizeEvent(QResizeEvent*) override
    {
        const QSize choices = m_choices->sizeHint();
        const QSize actions = m_actions->sizeHint();
        if (fitsOneLine(width())) {
            const int line = std::max(choices.height(), actions.height());
            // Centres the lower group on the line: choices 24 high beside actions 30 high start at
            // y = 3.
            m_choices->setGeometry(0, (line - choices.height()) / 2, choices.width(), choices.height());
            m_actions->setGeometry(width() - actions.width(), (line - actions.height()) / 2, actions.width(),
                                   actions.height());
        } else {
            m_choices->setGeometry(0, 0, std::min(choices.width(), width()), choices.height());
            m_actions->setGeometry(width() - actions.width(), choices.height() + kLineGap, actions.width(),
                                   actions.height());
        }
    }

private:
    static constexpr int kGap = 16;
    static constexpr int kLineGap = 8;

    // An exact fit still counts as one line, so a row 436 wide holds groups that need 436.
    bool fitsOneLine(int width) const { return sizeHint().width() <= width; }

    QWidget* m_choices;
    QWidget* m_actions;
};

// The canvas with its two floating overlays: the toolbar along the top edge and a chip or
// bar along the bottom edge.
class CanvasBox : public QWidget {
public:
    // The overlays float over the content, which no ordinary layout offers, so this box positions
    // its children itself whenever it is resized or one of them is replaced.
    explicit CanvasBox(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setContent(QWidget* content)
    {
        m_content = content;
        layoutChildren();
    }
    void setTop(PhotoToolbar* top)
    {
        m_top = top;
        layoutChildren();
    }
    void setBottom(QWidget* bottom)
    {
        m_bottom = bottom;
        layoutChildren();
    }
    // Lays the content over the whole box, then centres each overlay and raises it above the
    // content. Any of the three may be absent. ReadyView calls the setters after each rebuild, and
    // they come here to place the new widget.
    void layoutChildren()
    {
        if (m_content)
            m_content->setGeometry(rect());
        if (m_top) {
            // The bar must settle on its compactness before its size hint is read. In a box 600
            // wide it may take 600 - 2 * 12 = 576; if it then needs 400, it starts at x = 100.
            m_top->fitWithin(width() - 2 * kToolbarInset);
            const QSize size = m_top->sizeHint();
            m_top->setGeometry((width() - size.width()) / 2, kToolbarInset, size.width(), size.height());
            m_top->raise();
        }
        if (m_bottom) {
            const QSize size = m_bottom->sizeHint();
            // Measured up from the lower edge: a chip 30 high in a box 500 high starts at y = 500
            // - 12 - 30 = 458.
            m_bottom->setGeometry((width() - size.width()) / 2, height() - 12 - size.height(), size.width(), size.height());
            m_bottom->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutChildren(); }

private:
    // Guarded pointers, because ReadyView deletes the toolbar, the chip and the cutout editor on
    // its own schedule. A resize that comes before the next setter then finds null instead of a
    // dead widget.
    QPointer<QWidget> m_content;
    QPointer<PhotoToolbar> m_top;
    QPointer<QWidget> m_bottom;
};

// Makes one flat toolbar button. An empty title gives an icon alone, and the help text then serves
// as the accessible name too, so the button is never nameless to a screen reader.
QToolButton* toolbarButton(QWidget* parent, const QString& title, const QString& symbol, const QString& help,
                           std::function<void()> action)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol, ThemeColor::ink));
    button->setIconSize(QSize(15, 15));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // A mouse click does not take the focus, so it stays where it was and Space keeps its meaning
    // for the page.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(help);
    button->setAccessibleName(title.isEmpty() ? help : title);
    QFont font = button->font();
    setTextSize(font, 11.5);
    button->setFont(font);
    if (!title.isEmpty()) {
        button->setText(title);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The button is also the connection's context, so the action and what it captured are released
    // along with the button.
    QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

QWidget* toolbarDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 16);
    // A plain widget paints its Window colour only when told to fill its background. The colour is
    // read once here; the next toolbar rebuild reads it again.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::color(ThemeColor::hairlineStrong));
    line->setPalette(palette);
    return line;
}

// A row whose buttons, added to its layout, stand at its trailing end.
QWidget* trailingButtonRow(const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch goes in before any button, so whatever callers append afterwards is pushed to
    // the far end.
    layout->addStretch(1);
    return row;
}

// Opens the Settings window on `pane` (brought forward when it is open already).
void showSettings(app::AppModel& model, app::AppModel::SettingsPane pane)
{
    // The wanted pane is recorded before the window is asked for, so the request is already in the
    // model when the window comes up. Without a registered window opener, the request alone
    // remains.
    model.setRequestedSettingsPane(pane);
    if (const auto& showSettingsWindow = viewSlots().showSettingsWindow)
        showSettingsWindow();
}

// Keys typed into these go to them, never to the page. Buttons, sliders and lists answer
// Space only when the keyboard brought the focus to them (Tab): one clicked, or given the
// focus when the page was rebuilt, leaves Space to the page.
bool answersKeysItself(const QWidget* widget, bool focusedByKeyboard)
{
    // With nothing focused the page may take the key. Widgets of a type not tested below, such as
    // labels and plain containers, end in the same answer.
    if (!widget)
        return false;
    // Text and number fields keep their keys however they got the focus, since Space and Escape
    // have a meaning while typing.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QAbstractItemView*>(widget))
        return focusedByKeyboard;
    // Combo boxes keep their keys even after a mouse click, unlike buttons and lists.
    return qobject_cast<const QComboBox*>(widget) != nullptr;
}

} // namespace

// Creates the parts that last as long as the page and wires the signals. What changes with the
// model is filled in by the refresh() at the end, so the page is complete before it is first
// shown.
ReadyView::ReadyView(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("readyView"));
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Left: the canvas column.
    auto* left = new QWidget(this);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(24, 24, 24, 24);
    leftColumn->setSpacing(12);
    auto* box = new CanvasBox(left);
    m_canvasBox = box;
    m_canvas = new PhotoCanvas(box);
    box->setContent(m_canvas);
    // The canvas takes all spare height; the area beneath gets only what its current row or card
    // needs.
    leftColumn->addWidget(box, 1);
    m_beneath = new QWidget(left);
    m_beneathLayout = new QVBoxLayout(m_beneath);
    m_beneathLayout->setContentsMargins(0, 0, 0, 0);
    m_beneathLayout->setSpacing(8);
    leftColumn->addWidget(m_beneath);
    page->addWidget(left, 1);

    // Right: the action column (or the cutout inspector while the main cutout is corrected).
    m_right = new QStackedWidget(this);
    m_right->setObjectName(QStringLiteral("actionColumn"));
    m_right->setFixedWidth(300);
    auto* actions = new QWidget(m_right);
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(16, 16, 16, 16);
    actionColumn->setSpacing(14);
    auto* scroll = new QScrollArea(actions);
    scroll->setFrameShape(QFrame::NoFrame);
    // Both bars are hidden, which leaves the wheel or touchpad to move the cards when they are
    // taller than the window.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_cardsHost = new QWidget(scroll);
    // The column's 300 less its two 16-pixel margins. With no horizontal scrolling, wider cards
    // would be cut off.
    m_cardsHost->setFixedWidth(268);
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(0, 22, 0, 22);
    m_cards->setSpacing(14);
    scroll->setWidget(m_cardsHost);
    // Has to follow setWidget(), which turns the background fill on. Left on, it would cover the
    // panel colour that paintEvent() lays under the column.
    m_cardsHost->setAutoFillBackground(false);
    actionColumn->addWidget(scroll, 1);

    m_generate = new GenerateButton(actions);
    m_generate->setObjectName(QStringLiteral("generateButton"));
    connect(m_generate, &QPushButton::clicked, this, [this] { m_model.generator().start(false, false, false); });
    actionColumn->addWidget(m_generate);
    auto* saves = new ThemedLabel(QStringLiteral("Projects save automatically."), 10.5, ThemeColor::inkTertiary,
                                  QFont::Normal, actions);
    saves->setAlignment(Qt::AlignCenter);
    actionColumn->addWidget(saves);
    // This label and the two below start empty; refreshGenerate() sets their text and hides those
    // with nothing to say.
    m_blocker = new IconLabel(QStringLiteral("exclamationmark.triangle"), QString(), 11, ThemeColor::warning,
                              QFont::Normal, actions);
    m_blocker->setObjectName(QStringLiteral("generateBlocker"));
    actionColumn->addWidget(m_blocker);
    m_advice = new IconLabel(QStringLiteral("camera.viewfinder"), QString(), 11, ThemeColor::warning, QFont::Normal, actions);
    m_advice->setObjectName(QStringLiteral("scanAdvice"));
    actionColumn->addWidget(m_advice);
    m_pending = new IconLabel(QStringLiteral("square.stack"), QString(), 10.5, ThemeColor::inkSecondary, QFont::Normal, actions);
    m_pending->setObjectName(QStringLiteral("pendingImports"));
    actionColumn->addWidget(m_pending);
    m_right->addWidget(actions);
    page->addWidget(m_right);

    // The key itself is not set here: refreshGenerate() copies it from the user's shortcut
    // settings and follows later changes.
    m_generateShortcut = new QShortcut(this);
    m_generateShortcut->setContext(Qt::WindowShortcut);
    connect(m_generateShortcut, &QShortcut::activated, this, [this] {
        // The shortcut works window-wide, so it can fire while the button is hidden behind the
        // cutout inspector. Going through click() keeps one path for mouse and key.
        if (m_generate->isEnabled() && m_generate->isVisible())
            m_generate->click();
    });

    m_memoryTimer = new QTimer(this);
    // Five seconds between samples. The timer runs only between showEvent() and hideEvent().
    m_memoryTimer->setInterval(5000);
    connect(m_memoryTimer, &QTimer::timeout, this, &ReadyView::refreshMemory);

    // Everything the page shows follows these.
    auto& generator = m_model.generator();
    // A newly pending automatic cutout is started at once instead of waiting for the queued
    // refresh; the refresh then shows the cutout already under way.
    connect(&generator, &generation::GeneratorViewModel::changed, this, [this](Field field) {
        if (field == Field::autoCutoutPending)
            runAutoCutoutIfPending();
        scheduleRefresh();
    });
    auto& settings = m_model.settings();
    // Memory is sampled again right away, so the generate card judges the newly chosen engine by a
    // current figure and not one up to five seconds old.
    connect(&settings, &core::AppSettings::selectedGeneratorIDChanged, this, [this] {
        refreshMemory();
        scheduleRefresh();
    });
    // The connections from here to the shortcut store only mean that something shown may be out of
    // date. None passes on what changed, because refresh() reads it all again.
    connect(&settings, &core::AppSettings::preferHighDetailTextureChanged, this, &ReadyView::scheduleRefresh);
    connect(&settings, &core::AppSettings::autoEngineChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model, &app::AppModel::runtimeHealthChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model, &app::AppModel::photoScanAvailabilityChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model.storage(), &storage::StorageMonitor::freeSpaceChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model, &app::AppModel::engineReadinessChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model.coordinator(), &generation::GenerationCoordinator::phaseChanged, this, &ReadyView::scheduleRefresh);
    connect(&m_model.shortcuts(), &core::KeyboardShortcutStore::overridesChanged, this, &ReadyView::scheduleRefresh);
    // Memory use may have moved a lot while another application was in front, so coming back takes
    // a sample without waiting for the timer.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshMemory();
    });
    repaintWithTheme(this);
    refresh();
}

ReadyView::~ReadyView()
{
    // Covers a page destroyed while still showing: once destruction has begun, this class's
    // hideEvent() is no longer called, so the filter has to come out here.
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

// --- Rules' inputs ------------------------------------------------------------------------------------

bool ReadyView::photoScanSelected() const
{
    // An ID with no row in the manifest counts as not Photo Scan, so the page then treats the
    // engine as an ordinary one. The test is by engine kind, not by a particular ID.
    const auto row = storage::ModelManifest::generator(m_model.settings().selectedGeneratorID());
    return row && row->engineKind == core::EngineKind::objectCapture;
}

bool ReadyView::tripoSGSelected() const
{
    const auto row = storage::ModelManifest::generator(m_model.settings().selectedGeneratorID());
    return row && row->engineKind == core::EngineKind::triposG;
}

// Takes a fresh snapshot on each call and caches nothing, so the rules judge the state of this
// moment. The engine pick, the photo count in the cards and the Generate button all draw on it.
ReadyRules::Inputs ReadyView::inputs() const
{
    ReadyRules::Inputs in;
    const auto& generator = m_model.generator();
    in.photoScanSelected = photoScanSelected();
    in.tripoSGSelected = tripoSGSelected();
    // The main photo counts once, by its original, whether or not it was cropped or cut out. Seven
    // added views and a main photo make 8, which is kScanMinimum.
    in.photoCount = int(generator.extraViews().size()) + (generator.originalImage() ? 1 : 0);
    using Kind = storage::StorageMonitor::WorkspaceState::Kind;
    const auto state = m_model.storage().workspaceState();
    // No default branch: a kind added to the storage monitor needs its own case here, because
    // without one the drive would keep its initial value, ok.
    switch (state.kind) {
    case Kind::notConfigured: in.drive = ReadyRules::Inputs::Drive::notConfigured; break;
    case Kind::disconnected: in.drive = ReadyRules::Inputs::Drive::disconnected; break;
    case Kind::blocked: in.drive = ReadyRules::Inputs::Drive::blocked; break;
    case Kind::low: in.drive = ReadyRules::Inputs::Drive::low; break;
    case Kind::ok: in.drive = ReadyRules::Inputs::Drive::ok; break;
    }
    in.freeBytes = state.freeBytes;
    // Without a configured workspace the name stays empty, which the rules read as the internal
    // disk.
    if (const auto config = m_model.workspace().config())
        in.volumeName = config->volumeName().value_or(QString());
    in.health = m_model.backendHealth();
    in.preferHighDetailTexture = m_model.settings().preferHighDetailTexture();
    in.highDetailRows = HighDetailTextureRow::rows(m_model);
    return in;
}

// --- Crop ---------------------------------------------------------------------------------------------

void ReadyView::beginCrop()
{
    // The rectangle is in fractions of the photo, not pixels. It starts at 0.04 and spans 0.92
    // each way, and a rectangle from an earlier crop is forgotten.
    m_cropRect = ReadyRules::initialCropRect();
    m_cropSquare = false;
    m_isCropping = true;
    refresh();
}

void ReadyView::setCropRect(const QRectF& rect)
{
    m_cropRect = rect;
    refresh();
}

void ReadyView::setCropSquare(bool square)
{
    m_cropSquare = square;
    // Squaring needs the pixel size, since equal fractions are square only on a square photo. On
    // 4000 x 3000 the starting rectangle is 3680 x 2760 pixels; its square is 2760 on a side, or
    // 0.69 by 0.92 in fractions. Returning to Free leaves the rectangle as it is.
    if (square) {
        const auto& generator = m_model.generator();
        // The prepared image goes before the original, as in refreshCanvas() and applyCrop(). The
        // three must agree, because the rectangle is measured on the picture that is shown.
        const generation::SharedImage source = generator.preparedImage() ? generator.preparedImage() : generator.originalImage();
        m_cropRect = ReadyRules::squaredCrop(m_cropRect, source ? source->size() : QSize());
    }
    refresh();
}

void ReadyView::resetCrop()
{
    // Returns to the free aspect as well, so the fresh rectangle is not held to a square.
    m_cropRect = ReadyRules::initialCropRect();
    m_cropSquare = false;
    refresh();
}

void ReadyView::cancelCrop()
{
    // The rectangle can be left behind, because beginCrop() sets it anew.
    m_isCropping = false;
    refresh();
}

// Cuts the shown picture and stores the result as the prepared image; the original is not touched.
// As the source is the prepared image when there is one, a second crop cuts further into the
// first.
void ReadyView::applyCrop()
{
    auto& generator = m_model.generator();
    const generation::SharedImage source = generator.preparedImage() ? generator.preparedImage() : generator.originalImage();
    if (source) {
        // With no pixel rectangle, as when nearly the whole photo is covered, the prepared image
        // stays as it was, but cropping still ends. The starting rectangle on 4000 x 3000 cuts
        // 3680 x 2760 pixels from (160, 120).
        if (const auto pixels = ReadyRules::cropPixelRect(m_cropRect, source->size()))
            generator.setPreparedImage(generation::makeSharedImage(source->copy(*pixels)));
    }
    m_isCropping = false;
    refresh();
}

void ReadyView::refreshMemory()
{
    // Fractions are dropped, so 7.9 GB counts as 7 and the page never claims more than is there.
    // The value is stored before the card is told, because the card reads it back through its host
    // callback.
    m_availableGB = int(app::MemoryProbe::availableGB());
    // Empty until the generate card has been built and has handed over its callback.
    if (m_cardMemoryMeasured)
        m_cardMemoryMeasured();
}

void ReadyView::chooseModel(const storage::ModelManifest& engine)
{
    using ReadyRules::EngineChoice;
    switch (ReadyRules::engineChoice(app::availability(m_model, engine).kind())) {
    // No refresh is needed here: the settings announce the new ID, and the constructor's
    // connection measures memory and queues the refresh.
    case EngineChoice::select: m_model.settings().setSelectedGeneratorID(engine.id); return;
    case EngineChoice::installEngine:
        // The wish to use this engine is noted before the install is requested, so it is on record
        // whenever the install ends.
        m_model.setPendingActiveGenerator(engine.id);
        m_model.installEnginePack(engine.engineKind);
        return;
    case EngineChoice::showEnginesPane: showSettings(m_model, app::AppModel::SettingsPane::models); return;
    case EngineChoice::showLicencesPane: showSettings(m_model, app::AppModel::SettingsPane::licence); return;
    case EngineChoice::nothing: return;
    }
}

// --- Refresh ------------------------------------------------------------------------------------------

void ReadyView::scheduleRefresh()
{
    // Signals often come in bursts; those arriving before the queued pass has run add nothing,
    // because that pass reads the latest state anyway.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Waiting for the event loop also lets a handler that changed the model return before its own
    // button is replaced. With the page as context, a pass still queued when the page is destroyed
    // is dropped.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work starts, so a change signalled during refresh() queues another
        // pass instead of being lost.
        m_refreshQueued = false;
        refresh();
    });
}

void ReadyView::refresh()
{
    // The automatic engine follows the photo count, the Auto switch and the engines that
    // are ready; it writes only when its pick differs from the selected engine.
    if (const auto& applyAutoEngine = viewSlots().applyAutoEngine)
        applyAutoEngine(m_model, inputs().photoCount);
    // These steps come after the automatic pick, since they ask which engine is selected: run
    // earlier, they could show Photo Scan's controls for an engine just replaced, or the reverse.
    refreshCanvas();
    rebuildToolbar();
    rebuildBeneath();
    rebuildActionColumn();
    refreshGenerate();
}

// Chooses which widget fills the box, in the order crop editor, cutout editor, plain canvas, then
// gives the plain canvas its picture and sets up the chip. Where an editor is not registered, the
// plain canvas stands in for it.
void ReadyView::refreshCanvas()
{
    auto& generator = m_model.generator();
    auto* box = static_cast<CanvasBox*>(m_canvasBox);
    // The main photo's cutout goes before that of an added view. Either one counts as the session
    // from here on.
    const std::shared_ptr<generation::CutoutEdit> session =
        generator.cutoutReview() ? generator.cutoutReview() : generator.viewCutoutSession();
    const generation::SharedImage source = generator.preparedImage() ? generator.preparedImage() : generator.originalImage();

    // The crop and cutout editors of their own areas when they have landed; the plain canvas
    // (the photo, or the edit's preview) otherwise.
    QWidget* content = m_canvas;
    // A crop needs a photo: if it has gone in the meantime, the canvas shows its ordinary content.
    const bool cropping = m_isCropping && source;
    if (cropping && viewSlots().cropEditor) {
        if (!m_cropEditor) {
            // The callback only stores the rectangle. A refresh here would rebuild the toolbar,
            // rows and cards on every step of a drag.
            const CropEditorView editor = viewSlots().cropEditor([this](const QRectF& rect) { m_cropRect = rect; }, box);
            m_cropEditor = editor.widget;
            m_showCrop = editor.show;
        }
        // The editor is made once and kept hidden between crops, so each refresh has to hand it
        // the current photo, rectangle and aspect.
        m_showCrop(*source, m_cropRect, m_cropSquare);
        content = m_cropEditor;
    } else if (session && viewSlots().cutoutCanvas) {
        if (!m_cutoutCanvas)
            m_cutoutCanvas = viewSlots().cutoutCanvas(m_model, box);
        content = m_cutoutCanvas;
    }
    // The cutout editor lasts only as long as it is the content. It goes as soon as something else
    // is shown, and the next edit gets a new one, unlike the crop editor.
    if (m_cutoutCanvas && content != m_cutoutCanvas) {
        m_cutoutCanvas->deleteLater();
        m_cutoutCanvas = nullptr;
    }
    // Of the widgets that exist, exactly the chosen one is made visible; the others share its
    // place in the box.
    for (QWidget* widget : {static_cast<QWidget*>(m_canvas), m_cropEditor.data(), m_cutoutCanvas.data()})
        if (widget)
            widget->setVisible(widget == content);
    box->setContent(content);

    // The plain canvas is updated even when an editor covers it, so the same code serves where no
    // editor is registered.
    if (cropping) {
        m_canvas->setMode(PhotoCanvas::Mode::photo);
        m_canvas->setImage(*source);
    } else if (session) {
        m_canvas->setMode(PhotoCanvas::Mode::photo);
        m_canvas->setImage(imageOf(session->preview()));
    } else if (!generator.editingViewID()) {
        m_canvas->setMode(PhotoCanvas::Mode::photo);
        QImage shown;
        const auto& views = generator.extraViews();
        const auto inspected = generator.inspectedViewID();
        // If the inspected ID matches no added view, for example after that view was removed, the
        // search fails and the main photo is shown.
        const auto view = std::find_if(views.cbegin(), views.cend(),
                                       [&](const generation::ExtraView& v) { return inspected && v.id == *inspected; });
        // An inspected view goes first, with its cutout before its photo. Only without one does
        // holding Space swap the main picture for the original.
        if (view != views.cend())
            shown = imageOf(view->prepared ? view->prepared : view->image);
        else if (m_comparing && generator.originalImage())
            shown = *generator.originalImage();
        else
            shown = imageOf(generator.displayImage());
        m_canvas->setImage(shown);
    } else {
        // An added view is being edited but has no session yet, so its cutout is still in the
        // making and there is no preview to show.
        m_canvas->setMode(PhotoCanvas::Mode::removingBackground);
    }

    // The chip while the main photo is being cut out.
    delete m_bottomChip;
    m_bottomChip = nullptr;
    // An added view's cutout has its own canvas mode, so the chip is left to the main photo, and
    // an open cutout review rules it out too.
    if (!generator.cutoutReview() && generator.isCuttingOut() && !generator.editingViewID()) {
        auto* chip = new Capsule(box);
        chip->setObjectName(QStringLiteral("removingChip"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 6, 12, 6);
        auto* label = new IconLabel(QStringLiteral("wand.and.stars"), QStringLiteral("Removing background\u2026"), 11.5,
                                    ThemeColor::inkSecondary, QFont::Medium, chip);
        label->setSingleLine();
        row->addWidget(label);
        m_bottomChip = chip;
        // A child added to a parent that is already on screen stays hidden until it is shown.
        chip->show();
    }
    // Passing null is intended: the box then has no lower overlay to place.
    box->setBottom(m_bottomChip);
}

// Throws the bar away and builds it anew on each refresh, so which buttons exist, their tooltips
// and whether they are enabled follow the model without separate update code.
void ReadyView::rebuildToolbar()
{
    auto& generator = m_model.generator();
    auto* box = static_cast<CanvasBox*>(m_canvasBox);
    delete m_toolbar;
    m_toolbar = nullptr;
    PhotoToolbar* bar = nullptr;
    // Each of these states has its own controls or shows another picture, and the bar's actions
    // are meant for the main photo.
    const bool shows = !m_isCropping && !generator.cutoutReview() && !generator.viewCutoutSession()
        && !generator.editingViewID() && !generator.inspectedViewID();
    if (shows && generator.originalImage()) {
        // The handlers keep a guarded pointer and do nothing if the generator view model has gone
        // by the time of the click.
        const QPointer<generation::GeneratorViewModel> g(&generator);
        bar = new PhotoToolbar(box);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(2);
        const bool photoScan = photoScanSelected();
        // Without a prepared image the canvas already shows the original, so there would be
        // nothing to compare.
        if (generator.preparedImage()) {
            auto* hint = new ThemedLabel(m_comparing ? QStringLiteral("Original") : QStringLiteral("Hold Space to compare"),
                                         11, m_comparing ? ThemeColor::accent : ThemeColor::inkTertiary, QFont::Normal, bar);
            hint->setObjectName(QStringLiteral("compareHint"));
            hint->setContentsMargins(8, 0, 8, 0);
            // The label and its divider share one wrapper, so hiding the hint in a narrow canvas
            // does not leave a stray divider at the bar's start.
            auto* compare = new QWidget(bar);
            auto* compareRow = new QHBoxLayout(compare);
            compareRow->setContentsMargins(0, 0, 0, 0);
            compareRow->setSpacing(2);
            compareRow->addWidget(hint);
            compareRow->addWidget(toolbarDivider(compare));
            row->addWidget(compare);
            bar->setHint(compare);
        }
        auto* crop = toolbarButton(bar, QStringLiteral("Crop"), QStringLiteral("crop"), QStringLiteral("Crop the photo"),
                                   [this] { beginCrop(); });
        crop->setObjectName(QStringLiteral("cropButton"));
        bar->addTitled(crop);
        row->addWidget(crop);
        row->addWidget(toolbarButton(bar, {}, QStringLiteral("rotate.left"), QStringLiteral("Rotate left"),
                                     [g] { if (g) g->rotateImage(false); }));
        row->addWidget(toolbarButton(bar, {}, QStringLiteral("rotate.right"), QStringLiteral("Rotate right"),
                                     [g] { if (g) g->rotateImage(true); }));
        // Photo Scan works without cutouts here, so the cutout buttons are not offered for it.
        if (!photoScan) {
            row->addWidget(toolbarDivider(bar));
            // A missing engine is treated as an unavailable one. The button then stays in the bar
            // but disabled, with the engine's reason, if it gave one, as its tooltip.
            const generation::CutoutAvailability availability =
                m_model.cutoutEngine() ? m_model.cutoutEngine()->availability()
                                       : generation::CutoutAvailability::unavailable(QString());
            auto* fix = toolbarButton(bar, QStringLiteral("Fix cutout"), QStringLiteral("paintbrush.pointed"),
                                      availability.isAvailable() ? QStringLiteral("Paint missing parts back or erase leftovers")
                                                                 : availability.reason(),
                                      [g] { if (g) g->beginCutoutEditing(Mode::fix); });
            fix->setObjectName(QStringLiteral("fixCutout"));
            // Also disabled while a cutout is running, so that no edit is begun on a result that
            // is still being made.
            fix->setEnabled(availability.isAvailable() && !generator.isCuttingOut());
            bar->addTitled(fix);
            row->addWidget(fix);
            if (generator.preparedImage()) {
                auto* whole = toolbarButton(bar, QStringLiteral("Whole photo"), QStringLiteral("arrow.uturn.backward"),
                                            QStringLiteral("Send the whole photo, background included"), [g] {
                                                // Checked again at the click, since the prepared
                                                // image may have gone after the bar was built.
                                                // Setting null brings the original back, which
                                                // undoes a crop as well as a cutout.
                                                if (g && g->preparedImage())
                                                    g->setPreparedImage(nullptr);
                                            });
                whole->setObjectName(QStringLiteral("wholePhoto"));
                bar->addTitled(whole);
                row->addWidget(whole);
            }
        }
        row->addWidget(toolbarDivider(bar));
        // Starting over drops the photos still waiting to load after this one too.
        auto* discard = toolbarButton(bar, {}, QStringLiteral("xmark"), QStringLiteral("Discard this photo and start over"),
                                      [g] {
                                          if (!g)
                                              return;
                                          g->clear(true);
                                          g->dropPendingImports();
                                      });
        discard->setObjectName(QStringLiteral("discardPhoto"));
        row->addWidget(discard);
        m_toolbar = bar;
        bar->show();
    }
    // Null when no bar was made, so the box forgets the deleted one.
    box->setTop(bar);
}

// Empties the area under the canvas and puts in what the present state needs. The first state that
// applies wins: cropping, main cutout, added view's cutout, its preparation, then the ordinary
// views.
void ReadyView::rebuildBeneath()
{
    while (QLayoutItem* item = m_beneathLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Not deleted at once, because the crop buttons call refresh() directly and one of
            // them may still be sending the click that led here. Hiding and unparenting take the
            // old row out of sight in the meantime.
            widget->deleteLater();
        }
        delete item->layout();
        delete item;
    }
    auto& generator = m_model.generator();
    const bool photoScan = photoScanSelected();
    if (m_isCropping) {
        auto* row = new CropRow(m_beneath);
        row->setObjectName(QStringLiteral("cropRow"));
        QWidget* choices = row->choices();
        auto* choicesRow = new QHBoxLayout(choices);
        choicesRow->setContentsMargins(0, 0, 0, 0);
        choicesRow->setSpacing(8);
        choicesRow->addWidget(new ThemedLabel(QStringLiteral("Aspect"), 11.5, ThemeColor::inkSecondary, QFont::Normal, choices));
        // The bullet marks the aspect in force. It needs no update code, because setCropSquare()
        // refreshes and so makes both buttons anew.
        auto* free = quietButton(m_cropSquare ? QStringLiteral("Free") : QStringLiteral("\u2022 Free"), {}, 12, choices,
                                 ClickFocus::tabOnly);
        free->setObjectName(QStringLiteral("cropFree"));
        connect(free, &QPushButton::clicked, this, [this] { setCropSquare(false); });
        auto* square = quietButton(m_cropSquare ? QStringLiteral("\u2022 1 : 1") : QStringLiteral("1 : 1"), {}, 12,
                                   choices, ClickFocus::tabOnly);
        square->setObjectName(QStringLiteral("cropSquare"));
        connect(square, &QPushButton::clicked, this, [this] { setCropSquare(true); });
        auto* reset = quietButton(QStringLiteral("Reset"), QStringLiteral("arrow.uturn.backward"), 12, choices,
                                  ClickFocus::tabOnly);
        reset->setToolTip(QStringLiteral("Reset crop"));
        connect(reset, &QPushButton::clicked, this, &ReadyView::resetCrop);
        for (QWidget* widget : {static_cast<QWidget*>(free), static_cast<QWidget*>(square), static_cast<QWidget*>(reset)})
            choicesRow->addWidget(widget);
        QWidget* actions = row->actions();
        auto* actionsRow = new QHBoxLayout(actions);
        actionsRow->setContentsMargins(0, 0, 0, 0);
        actionsRow->setSpacing(8);
        auto* cancel = quietButton(QStringLiteral("Cancel"), {}, 12, actions, ClickFocus::tabOnly);
        cancel->setObjectName(QStringLiteral("cropCancel"));
        connect(cancel, &QPushButton::clicked, this, &ReadyView::cancelCrop);
        auto* apply
            = accentButton(QStringLiteral("Apply crop"), QStringLiteral("checkmark"), 13, actions, ClickFocus::tabOnly);
        apply->setObjectName(QStringLiteral("applyCrop"));
        connect(apply, &QPushButton::clicked, this, &ReadyView::applyCrop);
        actionsRow->addWidget(cancel);
        actionsRow->addWidget(apply);
        m_beneathLayout->addWidget(row);
        return;
    }
    // The controls for the main photo's cutout stand in the right column or in the cutout editor,
    // so this area stays empty.
    if (generator.cutoutReview())
        return;
    if (generator.viewCutoutSession()) {
        // The cutout editor's own tool row ends the edit.
        if (viewSlots().cutoutCanvas)
            return;
        const QPointer<generation::GeneratorViewModel> g(&generator);
        QWidget* row = trailingButtonRow(QStringLiteral("viewCutoutRow"), m_beneath);
        auto* done = accentButton(QStringLiteral("Use this cutout"), QStringLiteral("checkmark"), 13, row,
                                  ClickFocus::tabOnly);
        connect(done, &QPushButton::clicked, this, [g] { if (g) g->finishViewCutout(); });
        row->layout()->addWidget(done);
        m_beneathLayout->addWidget(row);
        return;
    }
    if (generator.editingViewID()) {
        // The added view's cutout is still being made: it can be abandoned before it opens.
        const QPointer<generation::GeneratorViewModel> g(&generator);
        QWidget* row = trailingButtonRow(QStringLiteral("viewCutoutPending"), m_beneath);
        auto* cancel = quietButton(QStringLiteral("Cancel"), {}, 12, row, ClickFocus::tabOnly);
        cancel->setObjectName(QStringLiteral("cancelViewCutout"));
        connect(cancel, &QPushButton::clicked, this, [g] { if (g) g->cancelViewCutout(); });
        row->layout()->addWidget(cancel);
        m_beneathLayout->addWidget(row);
        return;
    }
    const auto& views = generator.extraViews();
    // The row is left out when the inspected ID no longer matches a view, in step with
    // refreshCanvas(), which then shows the main photo.
    if (const auto inspected = generator.inspectedViewID()) {
        if (std::any_of(views.cbegin(), views.cend(), [&](const auto& view) { return view.id == *inspected; }))
            m_beneathLayout->addWidget(new InspectingRow(m_model, *inspected, photoScan, m_beneath));
    }
    // Follows the inspecting row when there is one, so the user can move on to another view from
    // the same place.
    if (!views.isEmpty())
        m_beneathLayout->addWidget(new ViewsCard(m_model, photoScan, m_beneath));
}

void ReadyView::rebuildActionColumn()
{
    auto& generator = m_model.generator();
    // The cutout editor brings its own inspector column.
    m_right->setVisible(!(generator.cutoutReview() && viewSlots().cutoutCanvas));
    // While the main photo's cutout is corrected the column holds its inspector.
    if (generator.cutoutReview()) {
        // Built on the first refresh of an edit and reused by the later ones, which would
        // otherwise stack up a further inspector each time.
        if (m_right->count() < 2) {
            auto* inspector = new QWidget(m_right);
            inspector->setObjectName(QStringLiteral("cutoutInspector"));
            auto* column = new QVBoxLayout(inspector);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(12);
            auto* title = new ThemedLabel(QStringLiteral("Fix the cutout"), 13, ThemeColor::ink, QFont::DemiBold, inspector);
            column->addWidget(title);
            auto* note = new ThemedLabel(QStringLiteral("Keep what belongs to the object, remove what does not, then use "
                                                        "the cutout."),
                                         11, ThemeColor::inkSecondary, QFont::Normal, inspector);
            note->setWordWrap(true);
            column->addWidget(note);
            column->addStretch(1);
            const QPointer<generation::GeneratorViewModel> g(&generator);
            auto* row = new QHBoxLayout;
            auto* cancel = quietButton(QStringLiteral("Cancel"), {}, 12, inspector, ClickFocus::tabOnly);
            connect(cancel, &QPushButton::clicked, this, [g] { if (g) g->cancelCutoutEditing(); });
            auto* done = accentButton(QStringLiteral("Done"), {}, 13, inspector, ClickFocus::tabOnly);
            done->setObjectName(QStringLiteral("finishCutout"));
            connect(done, &QPushButton::clicked, this, [g] { if (g) g->finishCutoutEditing(); });
            row->addWidget(cancel);
            row->addStretch(1);
            row->addWidget(done);
            column->addLayout(row);
            m_right->addWidget(inspector);
        }
        m_right->setCurrentIndex(1);
        // The cards are left untouched during the edit; the first refresh after it rebuilds them.
        return;
    }
    // The edit is over. Taking a page out of the stack does not delete it, so that is done
    // separately, and later, in case its own button is still handling the click.
    if (m_right->count() > 1) {
        QWidget* inspector = m_right->widget(1);
        m_right->removeWidget(inspector);
        inspector->deleteLater();
    }
    m_right->setCurrentIndex(0);

    // Takes out every item, the closing stretch included, since the whole column is added again
    // below.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The generate card keeps its own state (an open menu, the advanced section):
            // it is made once and kept.
            if (widget->objectName() == QLatin1String("generateCardHost")) {
                // Deleting the layout item leaves the widget alone: the host stays a child of
                // m_cardsHost, where findChild() meets it again further down.
                delete item;
                continue;
            }
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const bool photoScan = photoScanSelected();
    const int photoCount = inputs().photoCount;
    m_cards->addWidget(SetupSections::photosSection(m_model, photoCount, photoScan, m_cardsHost));
    // With Photo Scan the subject section is shown only until there are added views.
    if (!(photoScan && !generator.extraViews().isEmpty()))
        m_cards->addWidget(SetupSections::subjectSection(m_model, photoScan, m_cardsHost));

    // Looked up by name among the direct children only, so nothing nested in a card can be
    // mistaken for it. The loop above spares the host by the same name; the two must stay alike.
    auto* cardHost = m_cardsHost->findChild<QWidget*>(QStringLiteral("generateCardHost"), Qt::FindDirectChildrenOnly);
    if (!cardHost) {
        cardHost = new QWidget(m_cardsHost);
        cardHost->setObjectName(QStringLiteral("generateCardHost"));
        auto* column = new QVBoxLayout(cardHost);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        if (const auto& slot = viewSlots().generateCard) {
            GenerateCardHost host;
            // The card asks for the figure when it needs it and gets the latest sample, not the
            // one from when the card was made.
            host.availableGB = [this] { return m_availableGB; };
            host.chooseEngine = [this](const storage::ModelManifest& engine) { chooseModel(engine); };
            host.optionChanged = [this] { refreshMemory(); };
            // The card rebuilds its advanced section whenever the engine changes.
            host.highDetail = [this](QWidget* parent) -> QWidget* {
                // Asked anew on each call, so the row appears and goes with the selected engine;
                // null means there is no such row.
                return tripoSGSelected() ? new HighDetailTextureRow(m_model, parent) : nullptr;
            };
            const GenerateCardView card = slot(m_model, std::move(host), cardHost);
            // Kept so that refreshMemory() can tell the card about each new sample.
            m_cardMemoryMeasured = card.memoryMeasured;
            column->addWidget(card.widget);
        } else {
            // With no card registered, a plain frame just names the selected engine.
            auto* placeholder = new CardFrame(10, cardHost);
            placeholder->setObjectName(QStringLiteral("generateCardPlaceholder"));
            auto* inner = new QVBoxLayout(placeholder);
            inner->setContentsMargins(12, 12, 12, 12);
            const auto row = storage::ModelManifest::generator(m_model.settings().selectedGeneratorID());
            auto* engine = new ThemedLabel(row ? row->name : m_model.settings().selectedGeneratorID(), 12, ThemeColor::ink,
                                           QFont::DemiBold, placeholder);
            engine->setWordWrap(true);
            inner->addWidget(engine);
            column->addWidget(placeholder);
        }
    }
    if (auto* engine = cardHost->findChild<ThemedLabel*>()) {
        // Only the placeholder's label is renamed. In a real card the first label found could be
        // any of its texts. An engine missing from the manifest is named by its ID.
        if (cardHost->findChild<QWidget*>(QStringLiteral("generateCardPlaceholder"))) {
            const auto row = storage::ModelManifest::generator(m_model.settings().selectedGeneratorID());
            engine->setText(row ? row->name : m_model.settings().selectedGeneratorID());
        }
    }
    // The kept host goes back in after the new sections, so the order from top to bottom is the
    // same after each rebuild.
    m_cards->addWidget(cardHost);
    m_cards->addStretch(1);
}

void ReadyView::refreshGenerate()
{
    const auto& generator = m_model.generator();
    const bool generating = m_model.coordinator().phase().isGenerating();
    // One snapshot serves the button, the warning line and the advice, so they cannot contradict
    // each other within a pass.
    const ReadyRules::Inputs in = inputs();

    // Preparing wins over a running generation in the title, while the symbol and the accessible
    // name below follow the generation alone.
    QString title = generator.isPreparingSubject() ? QStringLiteral("Preparing\u2026")
                    : generating                  ? QStringLiteral("Add to Queue")
                                                  : QStringLiteral("Generate 3D Model");
    // A missing and a deliberately cleared binding are treated alike: no key, shortcut off and no
    // hint on the button.
    const std::optional<core::KeyBinding> binding = m_model.shortcuts().binding(core::ShortcutCommand::generate);
    if (binding && !binding->isCleared()) {
        m_generateShortcut->setKey(binding->keySequence());
        m_generateShortcut->setEnabled(true);
        m_generate->setHint(binding->displayText());
    } else {
        m_generateShortcut->setKey(QKeySequence());
        m_generateShortcut->setEnabled(false);
        m_generate->setHint(QString());
    }
    m_generate->setText(title);
    m_generate->setSymbol(generating ? QStringLiteral("plus.square.on.square") : QStringLiteral("cube"));
    m_generate->setAccessibleName(generating ? QStringLiteral("Add to queue") : QStringLiteral("Generate 3D model"));
    m_generate->setEnabled(ReadyRules::canGenerate(in));

    const auto blocker = ReadyRules::generateBlocker(in);
    // A visible line does not by itself mean a disabled button: a low drive is warned about while
    // Generate stays available.
    m_blocker->setVisible(blocker.has_value());
    m_blocker->setText(blocker.value_or(QString()));
    const auto advice = ReadyRules::scanAdvice(in);
    m_advice->setVisible(advice.has_value());
    m_advice->setText(advice.value_or(QString()));
    const qsizetype waiting = generator.pendingImports().size();
    // Hidden at zero, so the text set for zero below is not seen.
    m_pending->setVisible(waiting > 0);
    m_pending->setText(ReadyRules::pendingImportsText(int(waiting)));
}

// --- Lifecycle and keys -------------------------------------------------------------------------------

void ReadyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_filterInstalled) {
        // Key events go to the focused widget, which is often not the page. Filtering at the
        // application lets Space work wherever the focus is in this window; the flag keeps
        // installing and removing in pairs.
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    refreshMemory();
    m_memoryTimer->start();
    // Catches up on a cutout that became pending while the page was hidden.
    runAutoCutoutIfPending();
}

void ReadyView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    m_memoryTimer->stop();
    // With the filter gone, the release of a held Space no longer arrives here, and the page would
    // come back still showing the original.
    m_comparing = false;
}

// Settles a pending automatic cutout: it is either run or given up. Called when the flag changes
// and when the page is shown.
void ReadyView::runAutoCutoutIfPending()
{
    auto& generator = m_model.generator();
    // On a hidden page the request is left standing, so showEvent() can pick it up.
    if (!isVisible() || !generator.autoCutoutPending())
        return;
    const bool engineAvailable = m_model.cutoutEngine() && m_model.cutoutEngine()->availability().isAvailable();
    // All three must hold: an engine other than Photo Scan, a working cutout engine and the user's
    // setting. Otherwise the request is withdrawn, so it cannot go off unexpectedly when one of
    // them changes later.
    if (!photoScanSelected() && engineAvailable && m_model.settings().autoRemoveBackground())
        generator.runAutoCutout();
    else
        generator.setAutoCutoutPending(false);
}

void ReadyView::paintEvent(QPaintEvent*)
{
    // Without the column there is nothing to paint, as when the cutout editor brings its own
    // inspector.
    if (m_right->isHidden())
        return;
    QPainter painter(this);
    const QRect column = m_right->geometry();
    painter.fillRect(column, Theme::color(ThemeColor::panel));
    // A one-pixel line along the column's left edge separates it from the canvas.
    painter.fillRect(QRect(column.left(), column.top(), 1, column.height()), Theme::color(ThemeColor::hairline));
}

bool ReadyView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Notes how the focus last moved, for any widget in the application, and lets the event pass.
    // Only Tab and Shift+Tab count; a click or a focus set from code clears the mark.
    if (type == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        m_focusedByKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // Only the key's first delivery (to the focus widget, or the window when nothing has the
    // focus), only in this page's window, and never while a dialog is up.
    auto* target = qobject_cast<QWidget*>(watched);
    // An unhandled key climbs from the focus widget through its parents, and this filter sees each
    // step. Comparing with the first receiver keeps one press from being handled several times.
    QWidget* focus = QApplication::focusWidget();
    if (!target || target != (focus ? focus : target->window()) || target->window() != window()
        || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // A button reached with Tab is thus pressed by Space as usual, while the page does not start
    // comparing.
    if (answersKeysItself(focus, m_focusedByKeyboard))
        return false;
    // A handled key ends here and does not reach the focused widget.
    return handleKey(static_cast<QKeyEvent*>(event), type == QEvent::KeyPress);
}

// Holding Space shows the original and letting go brings the edited picture back; Escape cancels a
// main cutout. Returns whether the key was used. Shift is not among the excluded modifiers, so
// Shift+Space compares too.
bool ReadyView::handleKey(QKeyEvent* event, bool press)
{
    // Keys held with Ctrl, Alt or Meta belong to menus and shortcuts.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    auto& generator = m_model.generator();
    const std::shared_ptr<generation::CutoutEdit> session = generator.cutoutReview();
    // The cutout editor answers its own keys while it is open.
    if (session && viewSlots().cutoutCanvas)
        return false;
    if (event->key() == Qt::Key_Space) {
        // A held key repeats. The repeats are swallowed: the comparison neither flickers nor
        // rebuilds the page each time, and no widget gets them either.
        if (event->isAutoRepeat())
            return true;
        if (press) {
            if (session) {
                // Remembered only when nothing is stored yet. Otherwise a second press without a
                // release between would store the original view as the one to return to.
                if (!m_restoreViewMode)
                    m_restoreViewMode = int(session->viewMode());
                session->setViewMode(generation::CutoutEdit::ViewMode::original);
            } else {
                m_comparing = true;
            }
        } else {
            // If the session ended while Space was held there is nothing to put back, and the
            // stored mode is dropped below all the same.
            if (session && m_restoreViewMode)
                session->setViewMode(generation::CutoutEdit::ViewMode(*m_restoreViewMode));
            m_restoreViewMode.reset();
            m_comparing = false;
        }
        refresh();
        return true;
    }
    // Reached only where no cutout editor is registered, since the page leaves all keys to that
    // editor. In other states Escape passes on unhandled.
    if (press && session && event->key() == Qt::Key_Escape) {
        generator.cancelCutoutEditing();
        return true;
    }
    return false;
}

} // namespace sculptory::ui::editor

#include "moc_ReadyView.cpp"
