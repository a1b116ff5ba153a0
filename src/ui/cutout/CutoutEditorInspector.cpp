/*
 * Builds the side panel of the cutout editor and keeps it in step with the session. User input
 * goes to the session, whose change signal leads to one refresh that writes the session's state
 * back into the widgets. The background choice is the exception: it is held here, and a deferred
 * watcher on the session's undo state turns it to Manual after an edit. In manual mode the panel
 * has pickers for background, tool and view; otherwise those are not built, so code shared by both
 * modes tests for them first.
 */
#include "ui/cutout/CutoutEditorInspector.h"

#include "generation/CutoutReviewSession.h"
#include "ui/cutout/CutoutWidgets.h"
#include "ui/theme/ScrollEdgeFade.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace sculptory::ui::cutout {

using generation::CutoutReviewSession;
using Field = CutoutReviewSession::Field;

namespace {

// The hold button stops showing the original once the pointer wanders this far.
constexpr double kHoldSlop = 10;
// The scrolled content fades out over this height at the top and bottom edges.
constexpr int kEdgeFade = 22;

// Makes a titled box and hands its column back through content, to which the caller adds the rows.
// The box itself still has to be placed in a layout. An empty title leaves out the heading.
QWidget* section(const QString& title, QWidget* parent, QVBoxLayout*& content)
{
    auto* box = new QWidget(parent);
    content = new QVBoxLayout(box);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    if (!title.isEmpty()) {
        auto* heading = new ThemedLabel(title.toUpper(), 10, ThemeColor::inkTertiary, QFont::DemiBold, box);
        QFont font = heading->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        heading->setFont(font);
        content->addWidget(heading);
    }
    return box;
}

ThemedLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(text, 10.5, ThemeColor::inkTertiary, QFont::Normal, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString CutoutEditorInspector::label(Background background)
{
    switch (background) {
    case Background::automatic: return QStringLiteral("Automatic");
    case Background::manual: return QStringLiteral("Manual");
    case Background::keepAll: return QStringLiteral("Keep all");
    }
    return {};
}

// The visible labels double as the stored form, so rewording one changes which strings are
// recognised here. The match is exact, including case, and anything else gives nullopt.
std::optional<CutoutEditorInspector::Background> CutoutEditorInspector::backgroundFromRaw(const QString& raw)
{
    for (Background background : {Background::automatic, Background::manual, Background::keepAll})
        if (label(background) == raw)
            return background;
    return std::nullopt;
}

// The session is read already in the initialiser list, so it must not be null. The undo state
// taken there is the one the watcher compares with first.
CutoutEditorInspector::CutoutEditorInspector(std::shared_ptr<CutoutReviewSession> session, Mode mode,
                                             std::function<void()> onCancel, std::function<void()> onDone,
                                             QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_mode(mode)
    , m_lastCanUndo(m_session->canUndo())
{
    setObjectName(QStringLiteral("cutoutInspector"));
    const bool manual = mode == Mode::manual;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 16);
    outer->setSpacing(14);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars hidden, the content has to follow the viewport's width so that long
    // notes wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 22, 0, 22);
    column->setSpacing(16);
    // The content already has its layout at this point, which QScrollArea needs to size and show
    // the widget properly.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    new ScrollEdgeFade(scroll, kEdgeFade);

    auto* title = new ThemedLabel(manual ? QStringLiteral("Remove background by hand") : QStringLiteral("Fix cutout"),
                                  13, ThemeColor::ink, QFont::DemiBold, content);
    title->setObjectName(QStringLiteral("inspectorTitle"));
    title->setWordWrap(true);
    column->addWidget(title);

    // Each call of section points this at the new section's column, so rows added through it land
    // in the section opened last. The order of the calls is the order on screen.
    QVBoxLayout* inner = nullptr;
    if (manual) {
        column->addWidget(section(QStringLiteral("Background"), content, inner));
        // The items carry the enum values as integers, and the chosen handler casts them back, so
        // the numbers must come from the same enum on both sides.
        m_backgroundPicker = new SegmentedPicker({{int(Background::automatic), label(Background::automatic), {}},
                                                  {int(Background::manual), label(Background::manual), {}},
                                                  {int(Background::keepAll), label(Background::keepAll), {}}},
                                                 true, content);
        m_backgroundPicker->setObjectName(QStringLiteral("backgroundPicker"));
        m_backgroundPicker->setAccessibleName(QStringLiteral("Background"));
        connect(m_backgroundPicker, &SegmentedPicker::chosen, this, [this](int value) { choose(Background(value)); });
        inner->addWidget(m_backgroundPicker);
        inner->addWidget(note(QStringLiteral("Manual starts from the automatic cutout. Keep all sends the whole photo, "
                                             "for engines that accept it."),
                              content));
    }

    column->addWidget(section(manual ? QStringLiteral("Tools") : QString(), content, inner));
    if (manual) {
        // The choices come from the session's own list, so a tool added there shows up here
        // without a change.
        QList<SegmentedPicker::Item> tools;
        for (CutoutReviewSession::Tool tool : CutoutReviewSession::tools())
            tools.append({int(tool), CutoutReviewSession::label(tool), {}});
        m_toolPicker = new SegmentedPicker(tools, true, content);
        m_toolPicker->setObjectName(QStringLiteral("toolPicker"));
        m_toolPicker->setAccessibleName(QStringLiteral("Tool"));
        connect(m_toolPicker, &SegmentedPicker::chosen, this,
                [this](int value) { m_session->setTool(CutoutReviewSession::Tool(value)); });
        inner->addWidget(m_toolPicker);
        inner->addWidget(keyRow(QStringLiteral("S"), QStringLiteral("Select: click an object to add or drop it"), content));
        inner->addWidget(keyRow(QStringLiteral("L"), QStringLiteral("Lasso: draw around what to keep"), content));
    }
    inner->addWidget(keyRow(QStringLiteral("K"), QStringLiteral("Keep paints the object back"), content));
    inner->addWidget(keyRow(QStringLiteral("R"), QStringLiteral("Remove erases background"), content));
    inner->addWidget(keyRow(QStringLiteral("[ ]"), QStringLiteral("Brush size"), content));
    inner->addWidget(keyRow(QStringLiteral("Space"), QStringLiteral("Hold to see the original"), content));
    // The busy row and the note below it are built in both modes. refresh shows at most one of
    // them.
    m_finding = new QWidget(content);
    m_finding->setObjectName(QStringLiteral("findingObjects"));
    auto* findingRow = new QHBoxLayout(m_finding);
    findingRow->setContentsMargins(0, 0, 0, 0);
    findingRow->setSpacing(6);
    auto* spinner = new QProgressBar(m_finding);
    // An empty range makes the progress bar a busy indicator with no known end.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    findingRow->addWidget(spinner);
    findingRow->addWidget(new ThemedLabel(QStringLiteral("Finding objects\u2026"), 11, ThemeColor::inkSecondary,
                                          QFont::Normal, m_finding));
    findingRow->addStretch(1);
    inner->addWidget(m_finding);
    m_missed = note(QStringLiteral("No object there. Select picks things the built-in cutout sees as objects; use the "
                                   "brush or Lasso for the rest."),
                    content);
    m_missed->setObjectName(QStringLiteral("selectMissed"));
    inner->addWidget(m_missed);

    if (manual) {
        column->addWidget(section(QStringLiteral("View"), content, inner));
        QList<SegmentedPicker::Item> modes;
        for (generation::CutoutEdit::ViewMode mode : CutoutReviewSession::viewModes())
            modes.append({int(mode), CutoutReviewSession::label(mode), {}});
        m_viewPicker = new SegmentedPicker(modes, true, content);
        m_viewPicker->setObjectName(QStringLiteral("viewPicker"));
        m_viewPicker->setAccessibleName(QStringLiteral("View"));
        connect(m_viewPicker, &SegmentedPicker::chosen, this,
                [this](int value) { m_session->setViewMode(generation::CutoutEdit::ViewMode(value)); });
        inner->addWidget(m_viewPicker);
        m_strengthBox = new QWidget(content);
        m_strengthBox->setObjectName(QStringLiteral("overlayStrength"));
        auto* strengthColumn = new QVBoxLayout(m_strengthBox);
        strengthColumn->setContentsMargins(0, 0, 0, 0);
        strengthColumn->setSpacing(6);
        auto* strengthRow = new QHBoxLayout;
        strengthRow->addWidget(new ThemedLabel(QStringLiteral("Overlay strength"), 11, ThemeColor::inkSecondary,
                                               QFont::Normal, m_strengthBox));
        strengthRow->addStretch(1);
        m_strengthText = new ThemedLabel(QString(), 11, ThemeColor::inkTertiary, QFont::Normal, m_strengthBox);
        m_strengthText->setObjectName(QStringLiteral("overlayStrengthText"));
        strengthRow->addWidget(m_strengthText);
        strengthColumn->addLayout(strengthRow);
        m_strength = new QSlider(Qt::Horizontal, m_strengthBox);
        // QSlider holds whole numbers, so a strength of 0.1 to 0.9 is stored as 100 to 900.
        m_strength->setRange(100, 900); // thousandths
        m_strength->setAccessibleName(QStringLiteral("Overlay strength"));
        // refresh also moves the slider, which emits valueChanged. Comparing in thousandths stops
        // that echo: a strength of 0.45 sets 450, the handler finds 450 already there and leaves
        // the session alone.
        connect(m_strength, &QSlider::valueChanged, this, [this](int value) {
            if (int(std::lround(m_session->overlayStrength() * 1000)) != value)
                m_session->setOverlayStrength(value / 1000.0);
        });
        strengthColumn->addWidget(m_strength);
        strengthColumn->addWidget(note(QStringLiteral("Red is removed. Paint with Keep to bring a part back."), m_strengthBox));
        inner->addWidget(m_strengthBox);
    }

    column->addWidget(note(QStringLiteral("Edits never touch your photo. Reset to Automatic brings back the first cutout."),
                           content));

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    m_hold = quietButton(QStringLiteral("Hold for Original"), QStringLiteral("rectangle.on.rectangle"), 12, content);
    m_hold->setObjectName(QStringLiteral("holdForOriginal"));
    m_hold->setToolTip(QStringLiteral("Hold to see the original photo"));
    // The filter lets this panel see press, move and release on the button, which a clicked
    // handler would report only once the hold is over.
    m_hold->installEventFilter(this);
    m_reset = quietButton(QStringLiteral("Reset to Automatic"), QStringLiteral("arrow.counterclockwise"), 12, content);
    m_reset->setObjectName(QStringLiteral("resetToAutomatic"));
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_session->useAutomatic();
        setBackground(Background::automatic);
    });
    buttons->addWidget(m_hold);
    buttons->addWidget(m_reset);
    column->addLayout(buttons);
    column->addStretch(1);

    // The footer belongs to the outer layout, not to the scrolled content, so Cancel and Done stay
    // in view however far the panel is scrolled.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_cancel = quietButton(QStringLiteral("Cancel"), QString(), 12, this);
    m_cancel->setObjectName(QStringLiteral("cancelCutout"));
    // The callback is moved into the handler, which owns it from here on. An empty one is allowed
    // and makes the button do nothing.
    connect(m_cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] { if (onCancel) onCancel(); });
    m_done = accentButton(QStringLiteral("Done"), QString(), 13, this);
    m_done->setObjectName(QStringLiteral("finishCutout"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [onDone = std::move(onDone)] { if (onDone) onDone(); });
    footer->addWidget(m_cancel, 1);
    footer->addWidget(m_done, 1);
    outer->addLayout(footer);

    // The picture fields are left out because the panel shows nothing of the picture, and a brush
    // stroke would otherwise refresh all the controls again and again.
    connect(m_session.get(), &CutoutReviewSession::changed, this, [this](Field field) {
        if (field == Field::canUndo)
            watchUndo();
        if (field != Field::preview && field != Field::removedOverlay)
            refresh();
    });
    // Fills in the state the session already has, since the signal reports only later changes.
    refresh();
}

// Records and shows the choice without touching the session. Callers that want the cutout itself
// to change must call the session as well.
void CutoutEditorInspector::setBackground(Background background)
{
    m_background = background;
    if (m_backgroundPicker)
        m_backgroundPicker->setSelection(int(background));
}

// Manual changes nothing in the session, so the present cutout stays as the starting point. The
// other two act on the session at once, while the recorded choice follows from the event loop. If
// the action made undo available, the watcher may set Manual first, and the deferred choice then
// replaces it.
void CutoutEditorInspector::choose(Background background)
{
    if (background == Background::automatic)
        m_session->useAutomatic();
    else if (background == Background::keepAll)
        m_session->keepAll();
    // The choice shows after the undo watcher has seen what the step above did.
    QTimer::singleShot(0, this, [this, background] { setBackground(background); });
}

// An edit after choosing Automatic or Keep all makes the choice Manual: the watcher reacts
// to changes of canUndo once the action that changed it is over.
void CutoutEditorInspector::watchUndo()
{
    // One check is enough for several changes of canUndo within the same action, so further ones
    // are dropped until it has run.
    if (m_undoCheckQueued)
        return;
    m_undoCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the early return below, or one check that found no difference would block
        // all later ones.
        m_undoCheckQueued = false;
        const bool canUndo = m_session->canUndo();
        // Only the state after the action counts. If canUndo went from true to false and back to
        // true in between, the choice stays as it is.
        if (canUndo == m_lastCanUndo)
            return;
        m_lastCanUndo = canUndo;
        // With Automatic chosen and nothing to undo, a first stroke turns canUndo true and the
        // choice becomes Manual. Undoing that stroke turns it false again and leaves Manual in
        // place.
        if (m_background != Background::manual && canUndo)
            setBackground(Background::manual);
    });
}

// Writes the whole state into the widgets instead of only the changed field, so it can be called
// at any time. The view picker, the strength box and the slider are built together, so one test
// covers them all.
void CutoutEditorInspector::refresh()
{
    const CutoutReviewSession& s = *m_session;
    if (m_backgroundPicker)
        m_backgroundPicker->setSelection(int(m_background));
    if (m_toolPicker)
        m_toolPicker->setSelection(int(s.tool()));
    if (m_viewPicker) {
        m_viewPicker->setSelection(int(s.viewMode()));
        m_strengthBox->setVisible(s.viewMode() == generation::CutoutEdit::ViewMode::overlay);
        m_strengthText->setText(QString::number(int(s.overlayStrength() * 100)) + QLatin1Char('%'));
        // While the user holds the slider, it leads and the session follows. Setting its value
        // here would pull the handle from under the pointer.
        if (!m_strength->isSliderDown())
            m_strength->setValue(int(std::lround(s.overlayStrength() * 1000)));
    }
    m_finding->setVisible(s.isFindingObjects());
    // The note on a missed click stays hidden while objects are still being found, as that result
    // isn't known yet.
    m_missed->setVisible(!s.isFindingObjects() && s.selectMissed());
}

// "Hold for Original": the original shows while the button is held and the pointer stays
// within a few points of where the press began.
bool CutoutEditorInspector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hold) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The position is relative to the button, as is the one in the move events, so the two
            // can be subtracted directly.
            m_holdPressedAt = static_cast<QMouseEvent*>(event)->position();
            m_session->setCompareOriginal(true);
            break;
        case QEvent::MouseMove: {
            const QPointF moved = static_cast<QMouseEvent*>(event)->position() - m_holdPressedAt;
            // A move of (6, 8) is exactly 10 points and keeps the original showing, (7, 8) is
            // about 10.6 and ends it. Coming back closer doesn't show it again, only a new press
            // does.
            if (std::hypot(moved.x(), moved.y()) > kHoldSlop)
                m_session->setCompareOriginal(false);
            break;
        }
        case QEvent::MouseButtonRelease:
            m_session->setCompareOriginal(false);
            break;
        default:
            break;
        }
    }
    // The event isn't consumed, so the button still handles it and looks pressed while held.
    return QWidget::eventFilter(watched, event);
}

// Reached for keys the focused child didn't take. Clicking the button in code runs the same
// handler as the mouse and has no effect while the button is disabled.
void CutoutEditorInspector::keyPressEvent(QKeyEvent* event)
{
    // Return is the editor's default action.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        m_done->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace sculptory::ui::cutout

#include "moc_CutoutEditorInspector.cpp"
