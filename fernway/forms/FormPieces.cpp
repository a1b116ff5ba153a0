/*
 * Builds the widgets a form page is put together from. The free functions return widgets without a
 * parent, so the layout or parent that receives one takes ownership of it. Edits travel outwards
 * through callbacks, connected only after the starting value is set, so building an input reports
 * nothing. State travels inwards through the refresh methods: SubmitArea hands what it is told to
 * its SubmitButton, while StarRating keeps its own rating and announces changes by a signal.
 */
#include "forms/FormPieces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace fernway::forms {

namespace {

// Sizes are relative to the default font: at 10 points, a pointDelta of 5 gives 15 and -2 gives 8.
// Without a parent the label must go into a layout, which then adopts it.
QLabel* label(const QString& text, int pointDelta, QFont::Weight weight, bool secondary, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText); // the service's texts are shown as they are, never as markup
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Writes a colour with its opacity for a style sheet, since QColor::name() leaves the alpha out.
// Black at 0.06 becomes "rgba(0,0,0,0.06)".
QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

QFrame* card(QWidget* content)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("fernwayCard"));
    // Tinting with the text colour keeps the panel visible on both schemes: it darkens a light
    // window and lightens a dark one.
    const QColor text = frame->palette().color(QPalette::WindowText);
    // The rule is tied to the object name because a bare rule would also reach the widgets inside
    // the card.
    frame->setStyleSheet(QStringLiteral("#fernwayCard { background: %1; border-radius: 12px; }").arg(rgba(text, 0.06)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(content);
    return frame;
}

QWidget* header(const QString& title, const QString& subtitle)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(label(title, 5, QFont::Bold, false));
    if (!subtitle.isEmpty())
        layout->addWidget(label(subtitle, 0, QFont::Normal, true));
    return widget;
}

// `retry` must hold a function: calling an empty std::function throws.
QWidget* errorState(const QString& message, std::function<void()> retry)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    QLabel* text = label(message, 0, QFont::Normal, true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* button = new QPushButton(QObject::tr("Try again"));
    QObject::connect(button, &QPushButton::clicked, widget, [retry = std::move(retry)] { retry(); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return widget;
}

QWidget* successCard(const std::optional<FormSuccess>& success, const QColor& accent)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->setSpacing(14);
    auto* badge = new QLabel(QStringLiteral("\u2713"));
    badge->setObjectName(QStringLiteral("fernwayBadge"));
    badge->setAlignment(Qt::AlignCenter);
    // The radius of 32 in the style below is half this side, which makes the badge a circle;
    // change both together.
    badge->setFixedSize(64, 64);
    const QColor text = badge->palette().color(QPalette::WindowText);
    badge->setStyleSheet(QStringLiteral("#fernwayBadge { background: %1; border-radius: 32px; color: %2; font-size: 26px; "
                                        "font-weight: 600; }")
                             .arg(rgba(text, 0.08), accent.name()));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel* title = label(success ? success->title : QStringLiteral("Thanks!"), 3, QFont::Bold, false);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    if (success && !success->body.isEmpty()) {
        QLabel* body = label(success->body, 0, QFont::Normal, true);
        body->setAlignment(Qt::AlignCenter);
        layout->addWidget(body);
    }
    // The link needs both a label that is not empty and an address; otherwise the card ends after
    // the texts.
    if (success && success->ctaLabel && !success->ctaLabel->isEmpty() && success->ctaUrl) {
        // Strict parsing makes a malformed address invalid instead of having Qt repair it into
        // something else.
        const QUrl target(*success->ctaUrl, QUrl::StrictMode);
        const QString scheme = target.scheme().toLower();
        // The host is checked as well as the scheme, so a relative path, a "file" or a "mailto"
        // address gets no button.
        if (target.isValid() && !target.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            auto* link = new QPushButton(*success->ctaLabel);
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            link->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 500; border: none; }").arg(accent.name()));
            // The parsed address is captured by value, as `success` may be gone by the time of the
            // click.
            QObject::connect(link, &QPushButton::clicked, link, [target] { QDesktopServices::openUrl(target); });
            layout->addSpacing(4);
            layout->addWidget(link, 0, Qt::AlignHCenter);
        }
    }
    return widget;
}

QWidget* labeledField(const QString& text, QWidget* content)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(label(text, 0, QFont::Medium, false));
    layout->addWidget(content);
    return widget;
}

QLineEdit* emailField(const QString& text, const QString& placeholder, std::function<void(const QString&)> changed)
{
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(placeholder);
    QObject::connect(field, &QLineEdit::textChanged, field, std::move(changed));
    return field;
}

QPlainTextEdit* messageEditor(const QString& text, const QString& placeholder, std::function<void(const QString&)> changed)
{
    auto* editor = new QPlainTextEdit(text);
    editor->setPlaceholderText(placeholder);
    editor->setMinimumHeight(96);
    editor->setMaximumHeight(140); // room for a few lines; longer text scrolls inside
    editor->setFrameShape(QFrame::NoFrame);
    editor->viewport()->setAutoFillBackground(false); // the card shows through
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // This signal carries no text, so the handler reads the whole content from the editor at each
    // change.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor,
                     [editor, changed = std::move(changed)] { changed(editor->toPlainText()); });
    return editor;
}

// Values pass through as text whatever the control. A switch starts on only for exactly "true" and
// reports "true" or "false" once toggled; until then it reports nothing, so an untouched switch is
// not the same as "false".
QWidget* customFieldRow(const CustomField& field, const QString& value, std::function<void(const QString&)> changed)
{
    QWidget* control = nullptr;
    if (field.type == QLatin1String("boolean")) {
        auto* toggle = new QCheckBox;
        toggle->setChecked(value == QLatin1String("true"));
        // The visible caption is a separate label and the box has no text of its own, so assistive
        // tools need the name here.
        toggle->setAccessibleName(field.label);
        QObject::connect(toggle, &QCheckBox::toggled, toggle,
                         [changed](bool on) { changed(on ? QStringLiteral("true") : QStringLiteral("false")); });
        control = toggle;
    } else if (field.type == QLatin1String("select")) {
        auto* choice = new QComboBox;
        // This entry carries an empty text as its data, so going back to it reports an empty value
        // and a required field counts as blank again.
        choice->addItem(QObject::tr("Choose…"), QString());
        for (const QString& option : field.options.value_or(QStringList()))
            choice->addItem(option, option);
        // findData() gives -1 for a value that is not among the entries, which qMax turns into the
        // first entry. With options A, B and C, "B" selects index 2 and an unknown "D" selects 0.
        choice->setCurrentIndex(qMax(0, choice->findData(value)));
        choice->setAccessibleName(field.label);
        // Connected last because both adding the first entry and selecting one change the index,
        // which would otherwise be reported as the user's choice.
        QObject::connect(choice, &QComboBox::currentIndexChanged, choice,
                         [choice, changed](int index) { changed(choice->itemData(index).toString()); });
        control = choice;
    } else {
        auto* line = new QLineEdit(value);
        line->setPlaceholderText(field.placeholder.value_or(QString()));
        line->setAccessibleName(field.label);
        QObject::connect(line, &QLineEdit::textChanged, line, changed);
        control = line;
    }
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label(field.label, 0, QFont::Medium, false));
    layout->addWidget(control);
    return widget;
}

StarRating::StarRating(int rating, const QColor& accent, QWidget* parent)
    : QWidget(parent)
    , m_rating(rating)
    , m_accent(accent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int star = 1; star <= 5; ++star) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setAccessibleName(star == 1 ? tr("1 star") : tr("%1 stars").arg(star));
        // The rating is read at the moment of the click. With 3 stars lit, clicking the third
        // gives 0, the second gives 2 and the fifth gives 5.
        connect(button, &QToolButton::clicked, this, [this, star] { setRating(ratingAfterClick(m_rating, star)); });
        layout->addWidget(button);
        m_stars << button;
    }
    layout->addStretch();
    refresh();
}

// Setting the current value again does nothing, so a listener that writes the rating back cannot
// start a loop. The number is stored before the signal goes out, so rating() already agrees with
// it. It is not clamped: callers pass 0 (no rating) to 5.
void StarRating::setRating(int rating)
{
    if (rating == m_rating)
        return;
    m_rating = rating;
    refresh();
    emit ratingChanged(rating);
}

void StarRating::refresh()
{
    for (int i = 0; i < m_stars.size(); ++i) {
        // Index 0 is the first star: a rating of 3 lights indexes 0, 1 and 2.
        const bool lit = m_rating >= i + 1;
        m_stars[i]->setText(lit ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
        const QColor colour = lit ? m_accent : palette().color(QPalette::PlaceholderText);
        m_stars[i]->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 22px; border: none; }").arg(colour.name()));
    }
}

SubmitButton::SubmitButton(const QString& label, const QColor& accent, QWidget* parent)
    : QPushButton(label, parent)
    , m_label(label)
    , m_accent(accent)
{
    setMinimumHeight(40);
    // Starts disabled and grey until the owner reports the form's real state.
    refresh(false, false);
}

// The two flags act separately: with both true the button is disabled and reads "Sending…" but
// keeps its accent, as only `canSubmit` picks the fill. When that is false the fill is
// "rgba(160,160,164,0.4)".
void SubmitButton::refresh(bool canSubmit, bool submitting)
{
    setEnabled(canSubmit && !submitting);
    setText(submitting ? tr("Sending…") : m_label);
    const QString fill = canSubmit ? m_accent.name() : rgba(QColor(Qt::gray), 0.4);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none; "
                                 "border-radius: 12px; padding: 12px; }")
                      .arg(fill));
}

SubmitArea::SubmitArea(const QString& submitLabel, const std::optional<QString>& legal, const QColor& accent,
                       std::function<void()> submit, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_error = label(QString(), -1, QFont::Normal, false, this);
    m_error->setStyleSheet(QStringLiteral("color: #d70015;"));
    // Both message lines start hidden, so they take no room in the layout until refresh() has
    // something to show.
    m_error->hide();
    layout->addWidget(m_error);
    m_blocked = label(QString(), -1, QFont::Normal, true, this);
    m_blocked->hide();
    layout->addWidget(m_blocked);
    m_button = new SubmitButton(submitLabel, accent, this);
    connect(m_button, &QPushButton::clicked, this, [submit = std::move(submit)] { submit(); });
    layout->addWidget(m_button);
    if (legal && !legal->isEmpty()) {
        QLabel* small = label(*legal, -2, QFont::Normal, true, this);
        small->setAlignment(Qt::AlignCenter);
        layout->addWidget(small);
    }
}

// Takes the complete state at each call and keeps none of it, so a message left out of a call
// disappears. The error line goes by whether a value is present, the blocked line by whether its
// text is empty.
void SubmitArea::refresh(bool canSubmit, bool submitting, const std::optional<QString>& submitError,
                        const QString& blockedReason)
{
    m_error->setText(submitError.value_or(QString()));
    m_error->setVisible(submitError.has_value());
    m_blocked->setText(blockedReason);
    m_blocked->setVisible(!blockedReason.isEmpty());
    m_button->refresh(canSubmit, submitting);
}

} // namespace fernway::forms

#include "moc_FormPieces.cpp"
