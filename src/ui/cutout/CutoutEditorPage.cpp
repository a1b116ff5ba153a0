/*
 * Shows whichever cutout session the generator has open and swaps its widgets as that changes. The
 * generator's signal reaches follow(), which picks the session and calls rebuild() when the
 * session or its kind differs; rebuild() drops the old content and key commands and builds the
 * main photo's layout or the extra view's. Ending the edit is left to the generator: buttons and
 * keys call it, and the page reacts to its changed signal. Shortcuts and key handlers outlive
 * single sessions, so they test m_session before they use it.
 */
#include "ui/cutout/CutoutEditorPage.h"

#include "app/AppModel.h"
#include "core/KeyboardShortcutStore.h"
#include "core/ShortcutCommand.h"
#include "generation/CutoutReviewSession.h"
#include "generation/GeneratorViewModel.h"
#include "ui/cutout/CutoutCanvasView.h"
#include "ui/cutout/CutoutEditorInspector.h"
#include "ui/cutout/CutoutToolRow.h"
#include "ui/cutout/SourceKeyCommands.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace sculptory::ui::cutout {

using generation::CutoutReviewSession;
using GeneratorField = generation::GeneratorViewModel::Field;

namespace {

// Passed to adjustBrush() for each bracket key event, negative for the left bracket.
constexpr double kBrushStep = 6;
constexpr int kInspectorWidth = 300;

// The canvas with the edit bar floating over its bottom edge.
class CanvasWithBar : public QWidget {
public:
    // There is no layout here: both widgets become direct children and get their places from
    // resizeEvent(). Raising the bar keeps it above the canvas, which fills the whole area.
    CanvasWithBar(CutoutCanvasView* canvas, QWidget* bar, QWidget* parent)
        : QWidget(parent)
        , m_canvas(canvas)
        , m_bar(bar)
    {
        canvas->setParent(this);
        bar->setParent(this);
        bar->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_canvas->setGeometry(rect());
        // The bar keeps its preferred size, centred and 12 above the bottom. In an 800 by 600 area
        // a 400 by 44 bar lands at x = 200, y = 544.
        const QSize size = m_bar->sizeHint();
        m_bar->setGeometry((width() - size.width()) / 2, height() - 12 - size.height(), size.width(), size.height());
    }

private:
    QWidget* m_canvas;
    QWidget* m_bar;
};

} // namespace

CutoutEditorPage::CutoutEditorPage(app::AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("cutoutEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_undo = new QShortcut(this);
    // Window scope lets undo and redo fire wherever the focus sits in the window, unlike the
    // single keys, which go through the key commands built for the canvas.
    m_undo->setContext(Qt::WindowShortcut);
    connect(m_undo, &QShortcut::activated, this, [this] { if (m_session) m_session->undo(); });
    m_redo = new QShortcut(this);
    m_redo->setContext(Qt::WindowShortcut);
    connect(m_redo, &QShortcut::activated, this, [this] { if (m_session) m_session->redo(); });
    connect(&m_model.shortcuts(), &core::KeyboardShortcutStore::overridesChanged, this, &CutoutEditorPage::refreshShortcuts);
    // The signal reports later changes only, so the current bindings have to be loaded once here.
    refreshShortcuts();

    connect(&m_model.generator(), &generation::GeneratorViewModel::changed, this, [this](GeneratorField field) {
        if (field == GeneratorField::cutoutReview || field == GeneratorField::viewCutoutSession
            || field == GeneratorField::cutoutEditMode)
            follow();
    });
    repaintWithTheme(this);
    // Picks up a session that was already open before this page began to listen.
    follow();
}

CutoutEditorPage::~CutoutEditorPage() = default;

void CutoutEditorPage::refreshShortcuts()
{
    const auto bind = [this](QShortcut* shortcut, core::ShortcutCommand command) {
        const std::optional<core::KeyBinding> binding = m_model.shortcuts().binding(command);
        // A missing binding and a cleared one count alike: the shortcut loses its keys and is
        // disabled.
        const bool bound = binding && !binding->isCleared();
        shortcut->setKey(bound ? binding->keySequence() : QKeySequence());
        shortcut->setEnabled(bound);
    };
    bind(m_undo, core::ShortcutCommand::undoStroke);
    bind(m_redo, core::ShortcutCommand::redoStroke);
}

void CutoutEditorPage::follow()
{
    const auto& generator = m_model.generator();
    // The main photo's review takes precedence; the view session is asked for only when there is
    // no review.
    const bool main = generator.cutoutReview() != nullptr;
    const std::shared_ptr<generation::CutoutEdit> edit = main ? generator.cutoutReview() : generator.viewCutoutSession();
    // The cast yields null for an edit of another kind, and the page then stays empty. m_main can
    // still be true in that case, which is why other methods test more than this flag.
    auto session = std::dynamic_pointer_cast<CutoutReviewSession>(edit);
    // An unchanged session keeps its widgets, and with them their state. With no session
    // m_inspector is null, so the call goes on to rebuild(), which then finds nothing to replace
    // and stops early.
    if (session == m_session && main == m_main && m_inspector)
        return;
    m_session = std::move(session);
    m_main = main;
    rebuild();
}

void CutoutEditorPage::rebuild()
{
    if (m_keys) {
        delete m_keys;
        m_keys = nullptr;
    }
    if (m_content) {
        // Deletion is deferred because this can run inside a click on one of the content's own
        // buttons, by way of the generator's signal. Hiding it at once keeps the old content from
        // showing beside the new.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    // The guarded pointers would still point at the old widgets until the deferred deletion
    // happens, so they are cleared by hand.
    m_canvas = nullptr;
    m_inspector = nullptr;
    if (!m_session)
        return;

    // The button callbacks hold this guarded pointer and do nothing once the generator is gone.
    const QPointer<generation::GeneratorViewModel> generator(&m_model.generator());
    m_content = new QWidget(this);
    auto* canvas = new CutoutCanvasView(m_session, m_content);
    m_canvas = canvas;
    if (m_main) {
        auto* row = new QHBoxLayout(m_content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* bar = new CutoutEditBar(m_session, m_content);
        row->addWidget(new CanvasWithBar(canvas, bar, m_content), 1);
        // Without an edit mode the inspector falls back to fix.
        const auto mode = generator->cutoutEditMode().value_or(generation::GeneratorViewModel::CutoutEditMode::fix);
        auto* inspector = new CutoutEditorInspector(
            m_session,
            mode == generation::GeneratorViewModel::CutoutEditMode::manual ? CutoutEditorInspector::Mode::manual
                                                                           : CutoutEditorInspector::Mode::fix,
            [generator] { if (generator) generator->cancelCutoutEditing(); },
            [generator] { if (generator) generator->finishCutoutEditing(); }, m_content);
        inspector->setFixedWidth(kInspectorWidth);
        row->addWidget(inspector);
        // Holds the inspector column here and the tool row in the other branch. follow() reads it
        // as the sign that content exists; paintEvent() uses its geometry for the main photo only.
        m_inspector = inspector;
    } else {
        auto* column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(canvas, 1);
        auto* tools = new CutoutToolRow(
            m_session, QStringLiteral("Use this cutout"),
            [generator] {
                // Closing the view's edit without applying it.
                if (generator && generator->viewCutoutSession())
                    generator->cancelViewCutout();
            },
            [generator] { if (generator) generator->finishViewCutout(); }, m_content);
        column->addWidget(tools);
        m_inspector = tools;
    }
    layout()->addWidget(m_content);
    m_content->show();

    m_keys = new SourceKeyCommands(
        canvas, [this](QKeyEvent& event) { return handleKeyDown(event); },
        [this](QKeyEvent& event) { return handleKeyUp(event); }, this);
    // A page that is already visible gets no new show event, so the keys and the focus are set up
    // here. A hidden page leaves both to showEvent().
    if (isVisible()) {
        m_keys->install();
        canvas->setFocus(Qt::OtherFocusReason);
    }
}

void CutoutEditorPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_keys)
        m_keys->install();
    if (m_canvas)
        m_canvas->setFocus(Qt::OtherFocusReason);
}

void CutoutEditorPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_keys)
        m_keys->remove();
    // The release of a held Space may not arrive once the page is hidden, which would leave the
    // comparison switched on.
    if (m_session)
        m_session->setCompareOriginal(false);
}

void CutoutEditorPage::paintEvent(QPaintEvent*)
{
    if (!m_main || !m_inspector)
        return;
    QPainter painter(this);
    // The inspector's geometry is relative to m_content, so it is shifted by the content's
    // position into page coordinates. The panel is filled first, as the one pixel line at its left
    // edge lies on top.
    const QRect column = m_inspector->geometry().translated(m_content->pos());
    painter.fillRect(column, Theme::color(ThemeColor::panel));
    painter.fillRect(QRect(column.left(), column.top(), 1, column.height()), Theme::color(ThemeColor::hairline));
}

bool CutoutEditorPage::handleKeyDown(QKeyEvent& event)
{
    // The keys act on the main photo's session only; the view's tool row has no keys.
    if (!m_session || !m_main)
        return false;
    CutoutReviewSession& session = *m_session;
    switch (event.key()) {
    case Qt::Key_Space:
        // Only the first press starts the comparison. Repeats from a held key still return true,
        // so they count as handled.
        if (!event.isAutoRepeat())
            session.setCompareOriginal(true);
        return true;
    case Qt::Key_Escape:
        m_model.generator().cancelCutoutEditing();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Done is the editor's default action.
        m_model.generator().finishCutoutEditing();
        return true;
    case Qt::Key_BracketLeft:
        session.adjustBrush(-kBrushStep);
        return true;
    case Qt::Key_BracketRight:
        session.adjustBrush(kBrushStep);
        return true;
    default:
        break;
    }
    // Letters are matched by the text typed, in lower case, so K with Shift or Caps Lock works
    // like k.
    const QString text = event.text().toLower();
    if (text == QLatin1String("k"))
        session.setBrush(CutoutReviewSession::Brush::restore);
    else if (text == QLatin1String("r"))
        session.setBrush(CutoutReviewSession::Brush::erase);
    else if (text == QLatin1String("s"))
        session.setTool(CutoutReviewSession::Tool::select);
    else if (text == QLatin1String("l"))
        session.setTool(CutoutReviewSession::Tool::lasso);
    else
        return false;
    return true;
}

bool CutoutEditorPage::handleKeyUp(QKeyEvent& event)
{
    if (event.key() != Qt::Key_Space || !m_session || !m_main)
        return false;
    // A held key can send repeated releases too; skipping them keeps the original in view until
    // the real one.
    if (!event.isAutoRepeat())
        m_session->setCompareOriginal(false);
    return true;
}

} // namespace sculptory::ui::cutout

#include "moc_CutoutEditorPage.cpp"
