/*
 * Draws shortcuts as key caps and lets the user record a new one for a command. Clicking a
 * ShortcutRecorder opens a ShortcutRecordingPopover, which filters the whole application's key
 * events while it is shown. A finished combination is checked against the store and is either
 * assigned, which closes the popover, or kept on screen with the problem; some conflicts can then
 * be settled by replacing. Both widgets share the KeyboardShortcutStore: its overridesChanged
 * signal redraws the recorder, and the popover's closed signal ends the recording.
 */
#include "ui/utility/windows/ShortcutRecorder.h"

#include "core/KeyboardShortcutStore.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

namespace sculptory::ui::windows {

using core::KeyBinding;
using core::ShortcutCommand;
using core::ShortcutModifiers;
using core::ShortcutProblem;

namespace {

// Sizes in pixels. capMetrics fills the fields by position, so a change of their order must be
// made there too.
struct CapMetrics {
    qreal fontSize, padding, minWidth, height, radius, spacing;
};

CapMetrics capMetrics(bool large)
{
    return large ? CapMetrics{17, 10, 46, 42, 8, 8} : CapMetrics{12, 6, 22, 22, 5, 4};
}

// A rounded box in one theme colour at some opacity, optionally outlined.
class TintBox : public QWidget {
public:
    TintBox(ThemeColor fill, qreal alpha, qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_alpha(alpha)
        , m_radius(radius)
    {
        // The colours are looked up at each paint, so a theme change needs no more than a repaint.
        repaintWithTheme(this);
    }
    void setFill(ThemeColor fill, qreal alpha)
    {
        m_fill = fill;
        m_alpha = alpha;
        update();
    }
    void setOutline(ThemeColor color, qreal width)
    {
        m_outline = color;
        m_outlineWidth = width;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path. Moving the path in by half the width, 0.75 for an
        // outline of 1.5, keeps the whole stroke inside the widget.
        const qreal inset = m_outlineWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
        painter.fillPath(path, themeColor(m_fill, m_alpha));
        // A pen of width 0 would still draw a one-pixel line in Qt, so a box without an outline
        // skips the stroke.
        if (m_outlineWidth > 0) {
            painter.setPen(QPen(Theme::color(m_outline), m_outlineWidth));
            painter.drawPath(path);
        }
    }

private:
    ThemeColor m_fill;
    qreal m_alpha;
    qreal m_radius;
    ThemeColor m_outline = ThemeColor::accent;
    qreal m_outlineWidth = 0;
};

QFont capFont(bool large)
{
    return pixelFont(capMetrics(large).fontSize, QFont::Medium);
}

// One character gets no padding and usually ends up at the minimum width. A longer name gets
// padding on both sides: 30 pixels of text make a small cap of 30 + 2 * 6 = 42. Rounding up to
// whole pixels keeps the measured and the painted widths equal.
int capWidth(const QString& key, bool large)
{
    const CapMetrics m = capMetrics(large);
    const qreal padding = key.size() > 1 ? m.padding * 2 : 0;
    return qCeil(qMax(m.minWidth, QFontMetricsF(capFont(large)).horizontalAdvance(key) + padding));
}

// Keys that only change which modifiers are held. The popover must tell them apart, or pressing
// Ctrl would be taken as the end of a combination.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Hyper_L
           || key == Qt::Key_Hyper_R;
}

// The key of a press, as the store keeps it: a named key, or the character the key makes
// without modifiers, lower-cased. None when the press makes no usable character.
std::optional<QString> keyOf(const QKeyEvent& event)
{
    if (const std::optional<QString> named = KeyBinding::namedKey(event.key()))
        return named;
    // key() is the same with or without Ctrl (text() would be a control character then).
    QString text = QKeySequence(event.key()).toString(QKeySequence::PortableText);
    // A one-character name such as "A" is used as it is. For a longer or empty name the typed text
    // decides, and a key that types nothing printable is turned down.
    if (text.size() != 1) {
        text = event.text();
        if (text.isEmpty() || !text.front().isPrint())
            return std::nullopt;
    }
    const QChar first = text.front();
    if (first.isSpace())
        return std::nullopt;
    return QString(first.toLower());
}

} // namespace

QStringList keycapsOf(const KeyBinding& binding)
{
    return binding.keycaps();
}

QString spokenForm(const KeyBinding& binding)
{
    return binding.displayText();
}

// --- key caps ---------------------------------------------------------------------------

ShortcutKeycaps::ShortcutKeycaps(QStringList keys, bool large, QWidget* parent)
    : QWidget(parent)
    , m_large(large)
{
    setKeys(std::move(keys));
    repaintWithTheme(this);
}

void ShortcutKeycaps::setKeys(QStringList keys)
{
    m_keys = std::move(keys);
    // Read out as one element.
    setAccessibleName(m_keys.join(QLatin1Char(' ')));
    // The new keys may need another width, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSize ShortcutKeycaps::sizeHint() const
{
    return capsSize(m_keys, m_large);
}

QSize ShortcutKeycaps::capsSize(const QStringList& keys, bool large)
{
    const CapMetrics m = capMetrics(large);
    int width = 0;
    for (const QString& key : keys)
        width += capWidth(key, large) + int(m.spacing);
    // The loop adds a gap after each cap, and the last one is taken off again: two small caps of
    // minimum width give 22 + 4 + 22 + 4 - 4 = 48. Without keys the sum would be -4, hence the
    // floor of 0. The extra pixel of height is for the shadow.
    return {qMax(0, width - int(m.spacing)), int(m.height) + 1};
}

void ShortcutKeycaps::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCaps(painter, rect(), m_keys, m_large);
}

// Centres the row of caps in the room given. Both ShortcutKeycaps and ShortcutRecorder paint
// through here, so their caps look the same.
void ShortcutKeycaps::paintCaps(QPainter& painter, const QRectF& room, const QStringList& keys, bool large)
{
    const CapMetrics m = capMetrics(large);
    const QSize size = capsSize(keys, large);
    // The recorder goes on painting with the same painter, so font, pen and render hints are put
    // back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(capFont(large));
    qreal x = room.left() + (room.width() - size.width()) / 2.0;
    const qreal y = room.top() + (room.height() - size.height()) / 2.0;
    for (const QString& key : keys) {
        const int width = capWidth(key, large);
        // The half-pixel offset puts the one-pixel outline on whole pixels, which keeps it sharp.
        const QRectF cap(x + 0.5, y + 0.5, width - 1, m.height - 1);
        QPainterPath path;
        path.addRoundedRect(cap, m.radius, m.radius);
        painter.fillPath(path.translated(0, 1), QColor(0, 0, 0, 20)); // the cap's shadow
        painter.fillPath(path, Theme::color(ThemeColor::card));
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(path);
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(cap, Qt::AlignCenter, key);
        // Must advance exactly as capsSize adds up, or the row would no longer be centred.
        x += width + m.spacing;
    }
    painter.restore();
}

// --- recorder ---------------------------------------------------------------------------

ShortcutRecorder::ShortcutRecorder(ShortcutCommand command, core::KeyboardShortcutStore& store, QWidget* parent)
    : QAbstractButton(parent)
    , m_command(command)
    , m_store(store)
{
    setObjectName(QStringLiteral("recorder-") + core::toRaw(command));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to record a new shortcut"));
    setAccessibleDescription(QStringLiteral("Records a new shortcut"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { setRecording(true); });
    // The binding is read at every paint, so a change made anywhere shows at once.
    connect(&store, &core::KeyboardShortcutStore::overridesChanged, this, &ShortcutRecorder::refresh);
    repaintWithTheme(this);
    refresh();
}

QStringList ShortcutRecorder::shownKeys() const
{
    const std::optional<KeyBinding> binding = m_store.binding(m_command);
    return binding ? keycapsOf(*binding) : QStringList();
}

// The size policy is fixed, so the widget follows its size hint; updateGeometry makes the layout
// read it again when the binding becomes longer, shorter or none.
void ShortcutRecorder::refresh()
{
    const std::optional<KeyBinding> binding = m_store.binding(m_command);
    setAccessibleName(core::title(m_command) + QStringLiteral(" shortcut: ")
                      + (binding ? spokenForm(*binding) : QStringLiteral("none")));
    updateGeometry();
    update();
}

void ShortcutRecorder::setRecording(bool recording)
{
    // Asking for the state it is already in does nothing, so a second request cannot open a second
    // popover.
    if (recording == isRecording())
        return;
    if (!recording) {
        // Closing hides the popover and its hideEvent emits closed. The handler below does the
        // rest, so this way out and the popover's own (Esc, Cancel, a click outside) end alike.
        m_popover->close();
        return;
    }
    m_popover = new ShortcutRecordingPopover(m_command, m_store, this);
    // When closed arrives the popover is still inside its hideEvent, and often inside a key event
    // as well, so it is deleted later from the event loop. The pointer is emptied before
    // recordingChanged goes out, so listeners meet a finished recording.
    connect(m_popover, &ShortcutRecordingPopover::closed, this, [this] {
        if (m_popover)
            m_popover->deleteLater();
        m_popover = nullptr;
        update();
        emit recordingChanged(false);
    });
    // Settles the popover's size first, as the position is worked out from its width.
    m_popover->adjustSize();
    // Hangs below the recorder, centred on it, kept on its screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - m_popover->width() / 2, height() + 4));
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // On a screen running from 0 to 1919, a popover 320 wide starts at 1599 at most. The qMax
        // keeps the upper limit from falling below the lower one when the popover is wider than
        // the screen, since qBound needs them in order.
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - m_popover->width())));
    }
    m_popover->move(at);
    m_popover->show();
    update();
    emit recordingChanged(true);
}

QSize ShortcutRecorder::sizeHint() const
{
    const QStringList keys = shownKeys();
    QSize label;
    if (keys.isEmpty()) {
        label = {QFontMetrics(pixelFont(11.5)).horizontalAdvance(QStringLiteral("None")) + 16, 22};
    } else {
        label = ShortcutKeycaps::capsSize(keys, false);
    }
    // Three pixels on each side, the same margin that paintEvent takes off again; the recording
    // frame is drawn in it.
    return label + QSize(6, 6);
}

void ShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QStringList keys = shownKeys();
    if (keys.isEmpty()) {
        QPainterPath box;
        box.addRoundedRect(inner.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(box);
        painter.setFont(pixelFont(11.5));
        painter.setPen(Theme::color(ThemeColor::inkTertiary));
        painter.drawText(inner, Qt::AlignCenter, QStringLiteral("None"));
    } else {
        ShortcutKeycaps::paintCaps(painter, inner, keys, false);
    }
    if (isRecording()) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        painter.setPen(QPen(Theme::color(ThemeColor::accent), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(frame);
    }
}

// --- recording popover ------------------------------------------------------------------

ShortcutRecordingPopover::ShortcutRecordingPopover(ShortcutCommand command, core::KeyboardShortcutStore& store,
                                                   QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_command(command)
    , m_store(store)
{
    setObjectName(QStringLiteral("shortcutPopover"));
    // close() is called from the popover's own key handling, so closing must not delete it; the
    // recorder does that after the closed signal.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(320);
    // The activity window's command may be changed but not left without a key. The Clear button,
    // its tool tip and the hint at the bottom all follow this.
    const bool mustKeepKey = command == ShortcutCommand::activityWindow;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new ThemedLabel(QStringLiteral("New shortcut for ") + core::title(command),
                                      pixelFont(13, QFont::DemiBold), ThemeColor::ink, this));
    titles->addWidget(new ThemedLabel(QStringLiteral("Press the keys you want to use."), pixelFont(11.5),
                                      ThemeColor::inkSecondary, this));
    column->addLayout(titles);

    auto* field = new TintBox(ThemeColor::card, 1, 10, this);
    field->setOutline(ThemeColor::accent, 1.5);
    field->setObjectName(QStringLiteral("keysField"));
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(8, 10, 8, 10);
    m_keysField = new QStackedWidget(field);
    auto* waiting
        = new ThemedLabel(QStringLiteral("Waiting for keys"), pixelFont(12), ThemeColor::inkTertiary, m_keysField);
    waiting->setObjectName(QStringLiteral("waiting"));
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setMinimumHeight(42);
    m_keycaps = new ShortcutKeycaps({}, true, m_keysField);
    // The waiting label has to be added first: refresh finds it as page 0.
    m_keysField->addWidget(waiting);
    m_keysField->addWidget(m_keycaps);
    // A large cap is 42 high plus one pixel of shadow. Fixing the height at 43 keeps the popover
    // still when the field changes page.
    m_keysField->setFixedHeight(43);
    fieldLayout->addWidget(m_keysField);
    column->addWidget(field);

    auto* box = new TintBox(ThemeColor::danger, 0.13, 8, this);
    box->setObjectName(QStringLiteral("messageBox"));
    m_messageBox = box;
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 10, 10, 10);
    boxRow->setSpacing(8);
    m_messageIcon = new QLabel(box);
    m_messageIcon->setFixedSize(14, 14);
    boxRow->addWidget(m_messageIcon, 0, Qt::AlignTop);
    m_message = new QLabel(box);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setFont(pixelFont(11.5));
    boxRow->addWidget(m_message, 1);
    box->hide();
    column->addWidget(box);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_clear = new QPushButton(Icons::icon(QStringLiteral("delete.left")), QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setEnabled(!mustKeepKey);
    m_clear->setToolTip(mustKeepKey ? QStringLiteral("This one needs a key. Assign a different combination instead of clearing it.")
                                    : QStringLiteral("Leave this action without a shortcut"));
    connect(m_clear, &QPushButton::clicked, this, &ShortcutRecordingPopover::clearBinding);
    actions->addWidget(m_clear);
    actions->addSpacing(8);
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    actions->addWidget(m_cancel);
    m_replace = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Replace"), 12, this);
    m_replace->setObjectName(QStringLiteral("replace"));
    connect(m_replace, &QPushButton::clicked, this, &ShortcutRecordingPopover::replaceBinding);
    actions->addWidget(m_replace);
    for (QPushButton* button : {m_clear, m_cancel, m_replace}) {
        button->setFocusPolicy(Qt::NoFocus); // every key goes to the recording
        button->setAutoDefault(false);
    }
    column->addLayout(actions);

    column->addWidget(new ThemedLabel(mustKeepKey ? QStringLiteral("Esc cancels")
                                                  : QStringLiteral("Esc cancels \u00B7 Backspace clears"),
                                      pixelFont(11), ThemeColor::inkTertiary, this));
    // The message and its box take the colours of the appearance shown now.
    connect(&Theme::instance(), &Theme::changed, this, &ShortcutRecordingPopover::refresh);
    // Needs every widget made above, so it runs last.
    refresh();
}

ShortcutRecordingPopover::~ShortcutRecordingPopover()
{
    // Covers a popover destroyed while still recording. If hideEvent has already run, this does
    // nothing.
    stopMonitoring();
}

// The command that would lose its keys if the user chose Replace. None for other kinds of problem,
// and none when the keys belong to the activity window, which must keep its own.
std::optional<ShortcutCommand> ShortcutRecordingPopover::replaceable() const
{
    if (m_problem && m_problem->kind() == ShortcutProblem::Kind::conflict
        && m_problem->command() != ShortcutCommand::activityWindow)
        return m_problem->command();
    return std::nullopt;
}

// The message as plain text, worded as refresh shows it but without the markup.
QString ShortcutRecordingPopover::messageText() const
{
    if (!m_problem)
        return {};
    if (const auto other = replaceable())
        return QStringLiteral("Already used by ") + core::title(*other)
               + QStringLiteral(". Replacing leaves it without a shortcut.");
    return m_problem->message();
}

QStringList ShortcutRecordingPopover::shownKeys() const
{
    return m_keysField->currentWidget() == m_keycaps ? m_keycaps->keys() : QStringList();
}

void ShortcutRecordingPopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    startMonitoring();
}

void ShortcutRecordingPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // The filter is removed before closed goes out, so whatever runs in answer to the signal has
    // normal key handling again.
    stopMonitoring();
    emit closed();
}

void ShortcutRecordingPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panelRaised));
    painter.setPen(Theme::color(ThemeColor::hairlineStrong));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void ShortcutRecordingPopover::startMonitoring()
{
    if (m_monitoring)
        return;
    // Installed on the application and not on the popover, so keys are caught whichever widget
    // they are sent to.
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void ShortcutRecordingPopover::stopMonitoring()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}

bool ShortcutRecordingPopover::eventFilter(QObject* watched, QEvent* event)
{
    // Every key of the application is the recording's while it runs: shortcuts and menu keys
    // do not fire, and no other widget sees the keys. Events reach the application filter once
    // for the window and once for each widget; the widgets' copies are taken.
    if (!m_monitoring || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override tells Qt that the key is wanted as ordinary input, so it comes
        // back as a KeyPress instead of setting off a shortcut.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Releases are passed on too, because handle follows from them which modifiers are still
        // down.
        handle(static_cast<QKeyEvent*>(event));
        return true;
    default: return false;
    }
}

// Modifier keys only update m_held and the caps on show; the press of another key finishes the
// combination. The release of such a key is ignored, so lifting S after Ctrl+S changes nothing.
void ShortcutRecordingPopover::handle(QKeyEvent* event)
{
    const ShortcutModifiers modifiers = ShortcutModifiers::fromQt(event->modifiers());
    if (isModifierKey(event->key())) {
        // A modifier pressed that was not held starts a new combination.
        if (m_candidate && (modifiers.rawValue & ~m_held.rawValue) != 0) {
            // After a refused Ctrl+S, letting go of Ctrl adds no modifier, so the caps and the
            // message stay to be read or replaced. Pressing Shift next does add one, and the old
            // keys go together with their problem.
            m_candidate.reset();
            m_problem.reset();
        }
        m_held = modifiers;
        refresh();
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    // Escape, Backspace and Delete act on the popover only when pressed alone; with a modifier
    // they can be recorded like other keys.
    const bool bare = modifiers.rawValue == 0;
    if (bare && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (bare && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        if (m_command == ShortcutCommand::activityWindow) {
            setProblem(ShortcutProblem::cannotBeCleared());
            return;
        }
        clearBinding();
        return;
    }
    const std::optional<QString> key = keyOf(*event);
    // A key without a usable name or character leaves the display as it was, and the recording
    // goes on.
    if (!key)
        return;
    record(KeyBinding{*key, modifiers});
}

void ShortcutRecordingPopover::record(const KeyBinding& binding)
{
    // Kept before the check, so that refused keys are still shown and replaceBinding has something
    // to assign.
    m_candidate = binding;
    m_held = binding.modifiers;
    if (std::optional<ShortcutProblem> refused =
            core::KeyboardShortcutStore::problem(binding, m_command, m_store.allBindings())) {
        setProblem(std::move(refused));
        return;
    }
    // Reached only when the store found no problem; a refused combination leaves the stored
    // bindings as they were.
    m_store.assign(binding, m_command);
    close();
}

void ShortcutRecordingPopover::clearBinding()
{
    // An empty binding means no shortcut. If the store answers with a problem, the popover stays
    // open to show it; otherwise any earlier message is cleared and it closes.
    setProblem(m_store.assign(std::nullopt, m_command));
    if (!m_problem)
        close();
}

void ShortcutRecordingPopover::replaceBinding()
{
    if (!m_candidate)
        return;
    setProblem(m_store.replace(*m_candidate, m_command));
    if (!m_problem)
        close();
}

void ShortcutRecordingPopover::setProblem(std::optional<ShortcutProblem> problem)
{
    m_problem = std::move(problem);
    refresh();
}

// Brings the whole popover in line with m_candidate, m_held and m_problem. The finished
// combination wins over the modifiers being held, and the waiting text appears only when there is
// neither.
void ShortcutRecordingPopover::refresh()
{
    if (m_candidate) {
        m_keycaps->setKeys(keycapsOf(*m_candidate));
        m_keysField->setCurrentWidget(m_keycaps);
    } else if (m_held.rawValue != 0) {
        m_keycaps->setKeys(m_held.names());
        m_keysField->setCurrentWidget(m_keycaps);
    } else {
        m_keysField->setCurrentWidget(m_keysField->widget(0));
    }

    const std::optional<ShortcutCommand> other = replaceable();
    m_messageBox->setVisible(m_problem.has_value());
    if (m_problem) {
        // A conflict that can be settled is shown as a warning, anything else in the danger
        // colour. The cast holds because the constructor always makes m_messageBox a TintBox.
        static_cast<TintBox*>(m_messageBox)->setFill(other ? ThemeColor::warning : ThemeColor::danger, 0.13);
        const QString symbol = other ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("xmark.octagon.fill");
        m_messageIcon->setPixmap(Icons::icon(symbol, other ? ThemeColor::warning : ThemeColor::danger).pixmap(14, 14));
        if (other) {
            // The other command's name is set in bold, so this text is markup and the name is
            // escaped. The label is reused, so both branches set the format; otherwise a plain
            // message could be read as markup.
            m_message->setTextFormat(Qt::RichText);
            m_message->setText(QStringLiteral("Already used by <b>") + core::title(*other).toHtmlEscaped()
                               + QStringLiteral("</b>. Replacing leaves it without a shortcut."));
        } else {
            m_message->setTextFormat(Qt::PlainText);
            m_message->setText(m_problem->message());
        }
        QPalette palette = m_message->palette();
        palette.setColor(QPalette::WindowText, Theme::color(ThemeColor::ink));
        m_message->setPalette(palette);
    }
    // Replace needs both a command to take the keys from and a combination to assign.
    m_replace->setVisible(other.has_value() && m_candidate.has_value());
    // The message and the Replace button come and go, so the height is fitted again; the width
    // stays fixed.
    adjustSize();
    update();
}

} // namespace sculptory::ui::windows

#include "moc_ShortcutRecorder.cpp"
