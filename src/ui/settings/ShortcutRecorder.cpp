/*
 * Shows key bindings as painted keycaps and lets the user record a new one for a command. A click
 * on ShortcutRecorder opens a popup, which turns a key press into a KeyBinding, has the store
 * check and assign it, and closes, or stays open with a message when the store reports a problem.
 * The result does not travel back through the popup: the store's overridesChanged signal makes the
 * recorder measure and paint itself again. The popup deletes itself on close, and its destruction
 * is what announces the end of recording.
 */
#include "ui/settings/ShortcutRecorder.h"

#include "core/KeyboardShortcutStore.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/shell/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

namespace {

QFont capFont(bool large)
{
    return settingsFont(large ? 12.5 : 10.5, QFont::Medium);
}

// Text width plus padding, with a minimum that keeps narrow one-letter caps equally wide. A large
// cap with 7 px of text gets max(24, 19) = 24, one with 30 px gets 42.
int capWidth(const QString& key, bool large)
{
    return qMax(large ? 24 : 18, QFontMetrics(capFont(large)).horizontalAdvance(key) + (large ? 12 : 8));
}

// No binding and a cleared one both give an empty list, which the recorder shows as None.
QStringList capsOf(const std::optional<core::KeyBinding>& binding)
{
    if (!binding || binding->isCleared())
        return {};
    return binding->keycaps();
}

} // namespace

ShortcutKeycaps::ShortcutKeycaps(QStringList keys, bool large, QWidget* parent)
    : QWidget(parent)
    , m_keys(std::move(keys))
    , m_large(large)
{
    setToolTip(QStringLiteral("Fixed key in this view"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ShortcutKeycaps::setKeys(QStringList keys)
{
    m_keys = std::move(keys);
    updateGeometry();
    update();
}

// The loop counts a gap after each cap, so the last 3 is taken off before the 3 px margins on both
// sides are added. Two small caps of 18 give 42 - 3 + 6 = 45; no keys give 6, where qMax stops the
// -3.
QSize ShortcutKeycaps::sizeHint() const
{
    int width = 0;
    for (const QString& key : m_keys)
        width += capWidth(key, m_large) + 3;
    return {qMax(0, width - 3) + 6, (m_large ? 24 : 18) + 6};
}

void ShortcutKeycaps::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(capFont(m_large));
    qreal x = 3;
    const qreal h = m_large ? 24 : 18;
    for (const QString& key : m_keys) {
        const QRectF cap(x, 3, capWidth(key, m_large), h);
        QPainterPath path;
        path.addRoundedRect(cap, 4, 4);
        painter.fillPath(path, Theme::color(ThemeColor::card));
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(path);
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(cap, Qt::AlignCenter, key);
        x = cap.right() + 3;
    }
}

ShortcutRecorder::ShortcutRecorder(core::ShortcutCommand command, core::KeyboardShortcutStore& store, QWidget* parent)
    : QAbstractButton(parent)
    , m_command(command)
    , m_store(store)
{
    setObjectName(QStringLiteral("recorder-") + core::toRaw(command));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(core::title(command));
    connect(this, &QAbstractButton::clicked, this, &ShortcutRecorder::startRecording);
    // The binding can change without this recorder's popup, so it follows the store itself;
    // updateGeometry is needed because new keys can change the width.
    connect(&store, &core::KeyboardShortcutStore::overridesChanged, this, [this] {
        updateGeometry();
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QStringList ShortcutRecorder::shownKeys() const
{
    return capsOf(m_store.binding(m_command));
}

// Has to match the positions in paintEvent: 4 px before the first cap and 3 after each. Two caps
// of 24 give 54 + 8 = 62.
QSize ShortcutRecorder::sizeHint() const
{
    const QStringList keys = shownKeys();
    if (keys.isEmpty())
        return {QFontMetrics(capFont(true)).horizontalAdvance(QStringLiteral("None")) + 16, 30};
    int width = 0;
    for (const QString& key : keys)
        width += capWidth(key, true) + 3;
    return {width + 8, 30};
}

void ShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isRecording()) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(QPen(Theme::color(ThemeColor::accent), 1.5));
        painter.drawPath(frame);
    }
    painter.setFont(capFont(true));
    const QStringList keys = shownKeys();
    if (keys.isEmpty()) {
        painter.setPen(Theme::color(ThemeColor::inkTertiary));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("None"));
        return;
    }
    qreal x = 4;
    for (const QString& key : keys) {
        const QRectF cap(x, 3, capWidth(key, true), 24);
        QPainterPath path;
        path.addRoundedRect(cap, 5, 5);
        painter.fillPath(path, Theme::color(ThemeColor::card));
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.drawPath(path);
        painter.setPen(Theme::color(ThemeColor::ink));
        painter.drawText(cap, Qt::AlignCenter, key);
        x = cap.right() + 3;
    }
}

void ShortcutRecorder::startRecording()
{
    if (m_popup)
        return;
    m_popup = new ShortcutRecordingPopup(m_command, m_store, this);
    // destroyed covers each way of closing, including a click outside the popup, because
    // WA_DeleteOnClose is set. recordingChanged(false) therefore comes with the deferred deletion,
    // not from within close().
    connect(m_popup, &QObject::destroyed, this, [this] {
        update();
        emit recordingChanged(false);
    });
    // The size has to be settled before the move, which lines up the right edges: a 62 px button
    // and the 280 px popup give x = 62 - 280 = -218 in the button's coordinates.
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(width() - m_popup->width(), height())));
    m_popup->show();
    m_popup->setFocus();
    update();
    emit recordingChanged(true);
}

ShortcutRecordingPopup::ShortcutRecordingPopup(core::ShortcutCommand command, core::KeyboardShortcutStore& store,
                                               QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_command(command)
    , m_store(store)
    , m_message(new QLabel(this))
    , m_replace(new QPushButton(QStringLiteral("Replace"), this))
{
    setObjectName(QStringLiteral("shortcutPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    layout->addWidget(new ThemedLabel(core::title(command), ThemeColor::ink, 12.5, QFont::DemiBold, this));
    auto* hint = new ThemedLabel(QStringLiteral("Press the new shortcut. Esc cancels."), ThemeColor::inkSecondary, 11.5,
                                 QFont::Normal, this);
    layout->addWidget(hint);
    m_message->setObjectName(QStringLiteral("problem"));
    m_message->setWordWrap(true);
    QPalette danger = m_message->palette();
    danger.setColor(QPalette::WindowText, Theme::color(ThemeColor::danger));
    m_message->setPalette(danger);
    m_message->hide();
    layout->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    // Neither button takes the focus, so key presses still reach keyPressEvent after a click on
    // one.
    clear->setFocusPolicy(Qt::NoFocus);
    connect(clear, &QPushButton::clicked, this, &ShortcutRecordingPopup::clearBinding);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    m_replace->setFocusPolicy(Qt::NoFocus);
    m_replace->hide();
    connect(m_replace, &QPushButton::clicked, this, [this] {
        if (!m_pending)
            return;
        // Replace is shown only together with m_message, so a failed replace needs only new text,
        // not show().
        if (const auto problem = m_store.replace(*m_pending, m_command)) {
            m_message->setText(problem->message());
            m_replace->hide();
            return;
        }
        close();
    });
    buttons->addWidget(m_replace);
    layout->addLayout(buttons);
}

QString ShortcutRecordingPopup::message() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

void ShortcutRecordingPopup::clearBinding()
{
    if (const auto problem = m_store.assign(std::nullopt, m_command)) {
        m_message->setText(problem->message());
        m_message->show();
        m_replace->hide();
        return;
    }
    close();
}

void ShortcutRecordingPopup::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // A modifier alone leaves the popup waiting, so Ctrl then L is recorded on the L press.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_unknown)
        return;
    const core::ShortcutModifiers modifiers = core::ShortcutModifiers::fromQt(event->modifiers());
    // Only the bare keys cancel or clear; with a modifier held, Escape, Backspace and Delete go on
    // to the binding code below.
    if (modifiers.rawValue == 0 && key == Qt::Key_Escape) {
        close();
        return;
    }
    if (modifiers.rawValue == 0 && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        clearBinding();
        return;
    }
    core::KeyBinding binding;
    binding.modifiers = modifiers;
    if (const auto named = core::KeyBinding::namedKey(key)) {
        binding.key = *named;
    } else {
        // The key as typed without modifiers: Ctrl+L gives "l", not a control character.
        QString text = QKeySequence(key).toString(QKeySequence::PortableText).toLower();
        // A name of more than one character, as Volume Up has, cannot serve as the key here, so
        // the typed text is tried. If that is empty or starts with a space, the press is ignored
        // and the popup keeps waiting.
        if (text.size() != 1) {
            const QString typed = event->text();
            if (typed.isEmpty() || typed.front().isSpace())
                return;
            text = typed.front().toLower();
        }
        if (text.front().isSpace())
            return;
        binding.key = text;
    }
    if (const auto problem = core::KeyboardShortcutStore::problem(binding, m_command, m_store.allBindings())) {
        // Kept for the Replace button, which runs after this event is over. Replace is offered
        // only for a conflict; other problems show just the message. Both can change the height,
        // hence adjustSize.
        m_pending = binding;
        m_message->setText(problem->message());
        m_message->show();
        m_replace->setVisible(problem->kind() == core::ShortcutProblem::Kind::conflict);
        adjustSize();
        return;
    }
    if (const auto problem = m_store.assign(binding, m_command)) {
        m_message->setText(problem->message());
        m_message->show();
        return;
    }
    close();
}

} // namespace sculptory::ui::settings
