/*
 * Builds the widgets of the four form screens and opens each in a window of its own. A view
 * creates its store, hands it to FormScreen, keeps a typed pointer to it and then calls rebuild().
 * Its formBody() lays out cards from the published config, leaving out the optional parts that are
 * switched off. Widgets start from the store's values and write edits back through its setters, so
 * the input lives in the store and a body can be built again without losing it. The present
 * functions wrap a view in a window and note it in that flow's slot.
 */
#include "forms/FormViews.h"

#include "forms/FormPieces.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace fernway {

using namespace forms;

namespace {

// Stacks the pieces in a new widget with no outer margins. The layout is installed before anything
// is added, so each piece becomes a child of the result and is deleted with it. The caller has to
// place the result in a parent.
QWidget* column(std::initializer_list<QWidget*> pieces, int spacing = 18)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* piece : pieces) {
        // Null stands for an optional piece that is left out, so callers can pass a missing
        // prompt, hint or stack trace without a test of their own.
        if (piece)
            layout->addWidget(piece);
    }
    return widget;
}

// Adds one card per custom field, in list order, and nothing when the list is absent. Values live
// in the store under the field's id, not in a member of their own.
void addCustomFields(QVBoxLayout* layout, const std::optional<QList<CustomField>>& fields, FormStore* store)
{
    for (const CustomField& field : fields.value_or(QList<CustomField>())) {
        // The id is copied into the callback because the loop runs over a temporary list, which is
        // gone by the time the user types.
        layout->addWidget(card(customFieldRow(field, store->fieldValue(field.id),
                                              [store, id = field.id](const QString& value) { store->setFieldValue(id, value); })));
    }
}

// Falls back to the sample address only when the field or its placeholder is absent. A placeholder
// that is present but empty is used as it is.
QString emailPlaceholder(const std::optional<FormToggle>& field)
{
    return field && field->placeholder ? *field->placeholder : QString::fromLatin1(kSampleEmail);
}

// A muted, wrapping label for side text. The colour is a palette role, so it follows the theme,
// and pointDelta is added to the default size: a 10 point font becomes 9.
QLabel* secondaryLabel(const QString& text, int pointDelta = -1)
{
    auto* label = new QLabel(text);
    // The text can come from the published form or a crash, so plain text keeps something like
    // "<b>" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    label->setFont(font);
    return label;
}

} // namespace

// ----- feedback

FeedbackView::FeedbackView(const std::optional<QString>&, const std::optional<QString>& flowSlug,
                           std::function<void()> onSubmitted, QWidget* parent)
    : FormScreen(new FeedbackStore(flowSlug), std::move(onSubmitted), parent)
    , m_store(static_cast<FeedbackStore*>(store()))
{
    // Called here and not left to the base constructor: until that has finished, virtual calls do
    // not reach this class's formBody() and success(), and m_store is not set.
    rebuild();
}

std::optional<FormSuccess> FeedbackView::success() const
{
    // Empty until a form is there. The explicit optional type is needed because the two arms of
    // the conditional have no common type otherwise.
    return m_store->form() ? std::optional<FormSuccess>(m_store->form()->config.success) : std::nullopt;
}

// Needs a loaded form, since the optional is dereferenced straight away. The config reference is
// used only while building; the callbacks hold the store instead.
QWidget* FeedbackView::formBody()
{
    const FeedbackConfig& config = m_store->form()->config;
    auto* body = column({header(config.intro.title, config.intro.subtitle)});
    // The cast holds because column() gives its widget a QVBoxLayout. Keep the two in step.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    // The namespace is spelled out because a plain isEnabled would find QWidget's member of that
    // name first. The arrow accesses below count on it being false for an absent toggle.
    if (fernway::isEnabled(config.rating)) {
        auto* stars = new StarRating(m_store->rating, accent());
        connect(stars, &StarRating::ratingChanged, m_store, &FeedbackStore::setRating);
        // An absent or empty placeholder gives no label at all, so the stars do not sit under a
        // blank line.
        QLabel* prompt = config.rating->placeholder && !config.rating->placeholder->isEmpty() ? new QLabel(*config.rating->placeholder) : nullptr;
        if (prompt)
            prompt->setTextFormat(Qt::PlainText);
        layout->addWidget(card(column({prompt, stars}, 10)));
    }
    // The callback captures the store pointer and not the view, and goes through the setter so
    // that inputsChanged() runs on each edit.
    layout->addWidget(card(messageEditor(m_store->message, config.intro.messagePlaceholder,
                                         [store = m_store](const QString& text) { store->setMessage(text); })));
    if (fernway::isEnabled(config.emailField)) {
        layout->addWidget(card(emailField(m_store->email, emailPlaceholder(config.emailField),
                                          [store = m_store](const QString& text) { store->setEmail(text); })));
    }
    addCustomFields(layout, config.fields, m_store);
    layout->addWidget(submitArea(config.intro.submitLabel, config.intro.legal));
    return body;
}

// ----- crash report

namespace {

// The strip shown above the crash form: a warning sign, a fixed sentence and, when known, the
// exception's name in a monospaced font.
QWidget* capturedBanner(const CrashDiagnostics& diagnostics, const QColor& accent)
{
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("crashBanner"));
    // The selector names this one frame, so the tint and rounding do not spread to the labels
    // inside it. An accent of #ff8800 gives rgba(255,136,0,0.1).
    banner->setStyleSheet(QStringLiteral("#crashBanner { background: rgba(%1,%2,%3,0.1); border-radius: 12px; }")
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue()));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* sign = new QLabel(QStringLiteral("\u26a0"));
    sign->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(accent.name()));
    row->addWidget(sign, 0, Qt::AlignTop);
    auto* noticed = new QLabel(QObject::tr("We noticed the app crashed last time."));
    QFont bold = noticed->font();
    bold.setWeight(QFont::DemiBold);
    noticed->setFont(bold);
    QLabel* name = nullptr;
    if (diagnostics.exceptionName) {
        name = secondaryLabel(*diagnostics.exceptionName);
        name->setFont(QFont(QStringLiteral("monospace"), name->font().pointSize()));
    }
    row->addWidget(column({noticed, name}, 2), 1);
    return banner;
}

// Lets the user see what would be sent before agreeing to it. The summary line stays visible
// whichever way the box is set.
QWidget* diagnosticsSection(CrashReportStore* store)
{
    const CrashDiagnostics& diagnostics = store->diagnostics();
    auto* toggle = new QCheckBox(QObject::tr("Include diagnostics"));
    // Set before the signal is connected, so building the section does not write back to the
    // store.
    toggle->setChecked(store->includeDiagnostics);
    const QString summary = CrashReportStore::summary(diagnostics);
    // With no known parts the summary is empty, and the null label is skipped by column().
    QLabel* summaryLabel = summary.isEmpty() ? nullptr : secondaryLabel(summary);
    QWidget* trace = nullptr;
    if (diagnostics.stackTrace && !diagnostics.stackTrace->isEmpty()) {
        auto* disclosure = new QToolButton;
        disclosure->setText(QObject::tr("Stack trace"));
        disclosure->setCheckable(true);
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setArrowType(Qt::RightArrow);
        disclosure->setAutoRaise(true);
        auto* text = new QPlainTextEdit(*diagnostics.stackTrace);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setMaximumHeight(160);
        text->setFont(QFont(QStringLiteral("monospace"), 8));
        // Hidden explicitly so that it stays closed when its parent is shown; only the disclosure
        // button opens it.
        text->hide();
        QObject::connect(disclosure, &QToolButton::toggled, text, [disclosure, text](bool open) {
            disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            text->setVisible(open);
        });
        trace = column({disclosure, text}, 4);
        trace->setVisible(store->includeDiagnostics);
    }
    // The trace pointer is null when the crash has no stack trace. Otherwise it shares a parent
    // with the checkbox, so the two go away together.
    QObject::connect(toggle, &QCheckBox::toggled, store, [store, trace](bool on) {
        store->setIncludeDiagnostics(on);
        if (trace)
            trace->setVisible(on);
    });
    return column({toggle, summaryLabel, trace}, 8);
}

} // namespace

CrashReportView::CrashReportView(const std::optional<QString>&, const std::optional<QString>& flowSlug,
                                 QList<CrashAttachment> attachments, std::function<void()> onSubmitted, QWidget* parent)
    : FormScreen(new CrashReportStore(flowSlug, std::move(attachments)), std::move(onSubmitted), parent)
    , m_store(static_cast<CrashReportStore*>(store()))
{
    rebuild();
}

std::optional<FormSuccess> CrashReportView::success() const
{
    return m_store->form() ? std::optional<FormSuccess>(m_store->form()->config.success) : std::nullopt;
}

// Needs a loaded form, like the other bodies. The message and diagnostics cards are always laid
// out, while the banner and the email card depend on the store and the config.
QWidget* CrashReportView::formBody()
{
    const CrashConfig& config = m_store->form()->config;
    auto* body = column({header(config.intro.title, config.intro.subtitle)});
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    // Shown only for a crash captured in an earlier run. A report that carries just this machine's
    // diagnostics must not claim that the app crashed.
    if (m_store->fromPendingCrash())
        layout->addWidget(capturedBanner(m_store->diagnostics(), accent()));
    layout->addWidget(card(messageEditor(m_store->message, config.intro.messagePlaceholder,
                                         [store = m_store](const QString& text) { store->setMessage(text); })));
    if (fernway::isEnabled(config.emailField)) {
        layout->addWidget(card(emailField(m_store->email, emailPlaceholder(config.emailField),
                                          [store = m_store](const QString& text) { store->setEmail(text); })));
    }
    layout->addWidget(card(diagnosticsSection(m_store)));
    layout->addWidget(submitArea(config.intro.submitLabel, config.intro.legal));
    return body;
}

// ----- contact

ContactView::ContactView(const std::optional<QString>&, const std::optional<QString>& flowSlug,
                         std::function<void()> onSubmitted, QWidget* parent)
    : FormScreen(new ContactStore(flowSlug), std::move(onSubmitted), parent)
    , m_store(static_cast<ContactStore*>(store()))
{
    rebuild();
}

std::optional<FormSuccess> ContactView::success() const
{
    return m_store->form() ? std::optional<FormSuccess>(m_store->form()->config.success) : std::nullopt;
}

// The one body where the message editor can be switched off too. With every toggle off, only the
// header, the custom fields and the submit area remain.
QWidget* ContactView::formBody()
{
    const ContactConfig& config = m_store->form()->config;
    auto* body = column({header(config.intro.title, config.intro.subtitle)});
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    if (fernway::isEnabled(config.nameField)) {
        auto* name = new QLineEdit(m_store->name);
        // The default text applies only when the form gives no placeholder; an empty one is kept.
        name->setPlaceholderText(config.nameField->placeholder.value_or(tr("Your name")));
        connect(name, &QLineEdit::textChanged, m_store, &ContactStore::setName);
        layout->addWidget(card(labeledField(tr("Name"), name)));
    }
    if (fernway::isEnabled(config.emailField)) {
        layout->addWidget(card(labeledField(tr("Email"), emailField(m_store->email, emailPlaceholder(config.emailField),
                                                                   [store = m_store](const QString& text) { store->setEmail(text); }))));
    }
    if (fernway::isEnabled(config.messageField)) {
        layout->addWidget(card(messageEditor(m_store->message, config.messageField->placeholder.value_or(tr("Your message")),
                                             [store = m_store](const QString& text) { store->setMessage(text); })));
    }
    addCustomFields(layout, config.fields, m_store);
    layout->addWidget(submitArea(config.intro.submitLabel, config.intro.legal));
    return body;
}

// ----- problem report

namespace {

// One row per category; the chosen one shows its hint and a check mark.
class CategoryPicker : public QWidget {
public:
    // Takes its own copy of the categories, so later redraws do not reach back into the store's
    // form. The store pointer must stay valid for as long as the picker does.
    CategoryPicker(ReportStore* store, const QList<ReportConfig::Category>& categories, const QColor& accent)
        : m_store(store)
        , m_categories(categories)
        , m_accent(accent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        refresh();
    }

private:
    // Throws away the rows and draws them again from the store's categoryId, so the picker keeps
    // no selection state that could drift from the store.
    void refresh()
    {
        // Taking an item from the layout deletes neither the item nor its widget, so both are
        // deleted here, the widget first because it is reached through the item.
        while (QLayoutItem* item = m_layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (qsizetype i = 0; i < m_categories.size(); ++i) {
            const ReportConfig::Category& category = m_categories[i];
            // Matched by id, so two categories with the same id would both show as chosen.
            const bool selected = m_store->categoryId == category.id;
            auto* row = new QPushButton;
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setAccessibleName(category.label);
            row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 10, 0, 10);
            line->setSpacing(10);
            if (category.emoji && !category.emoji->isEmpty())
                line->addWidget(new QLabel(*category.emoji));
            auto* title = new QLabel(category.label);
            title->setTextFormat(Qt::PlainText);
            // Only the chosen row spells out its hint, so its height can change with the
            // selection. That is one reason the rows are rebuilt and not just restyled.
            QLabel* hint = selected && category.hint && !category.hint->isEmpty() ? secondaryLabel(*category.hint) : nullptr;
            line->addWidget(column({title, hint}, 2), 1);
            if (selected) {
                auto* check = new QLabel(QStringLiteral("\u2714"));
                check->setStyleSheet(QStringLiteral("color: %1;").arg(m_accent.name()));
                line->addWidget(check);
            }
            // A push button works out its size from its own text and icon, not from a layout
            // placed inside it. Without this minimum the row could be too low for its labels.
            row->setMinimumHeight(line->sizeHint().height());
            connect(row, &QPushButton::clicked, this, [this, id = category.id] {
                m_store->setCategoryId(id);
                // Redrawing deletes the very button whose click is being handled, so it waits for
                // the event loop. The store is already updated by then, and the queued call is
                // dropped if the picker is destroyed first.
                QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
            });
            m_layout->addWidget(row);
            // Dividers go between rows only: three categories get two lines, and none follows the
            // last.
            if (i + 1 < m_categories.size()) {
                auto* divider = new QFrame;
                divider->setFrameShape(QFrame::HLine);
                divider->setFrameShadow(QFrame::Plain);
                divider->setForegroundRole(QPalette::Mid);
                m_layout->addWidget(divider);
            }
        }
    }

    ReportStore* m_store;
    QList<ReportConfig::Category> m_categories;
    QColor m_accent;
    QVBoxLayout* m_layout;
};

} // namespace

ReportView::ReportView(const std::optional<QString>&, const std::optional<QString>& flowSlug,
                       std::function<void()> onSubmitted, QWidget* parent)
    : FormScreen(new ReportStore(flowSlug), std::move(onSubmitted), parent)
    , m_store(static_cast<ReportStore*>(store()))
{
    rebuild();
}

std::optional<FormSuccess> ReportView::success() const
{
    return m_store->form() ? std::optional<FormSuccess>(m_store->form()->config.success) : std::nullopt;
}

// The category picker and the message are always present; only the email card is optional.
QWidget* ReportView::formBody()
{
    const ReportConfig& config = m_store->form()->config;
    auto* body = column({header(config.intro.title, config.intro.subtitle)});
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    layout->addWidget(card(new CategoryPicker(m_store, config.categories, accent())));
    layout->addWidget(card(messageEditor(m_store->message, config.intro.messagePlaceholder,
                                         [store = m_store](const QString& text) { store->setMessage(text); })));
    if (fernway::isEnabled(config.emailField)) {
        layout->addWidget(card(emailField(m_store->email, emailPlaceholder(config.emailField),
                                          [store = m_store](const QString& text) { store->setEmail(text); })));
    }
    layout->addWidget(submitArea(config.intro.submitLabel, config.intro.legal));
    return body;
}

// ----- windows

namespace {

// These pointers do not own the windows. A QPointer turns null when its window is deleted, so a
// slot never dangles.
struct WindowSlots {
    QPointer<QWidget> contact, crash, feedback, report;
};

// Created at the first call and shared by the present functions and lastFormWindow(). Like the
// widgets it tracks, use it on the GUI thread only.
WindowSlots& windowSlots()
{
    static WindowSlots windows;
    return windows;
}

// Puts the view in a new top-level window of fixed size, records it in the slot and shows it
// without waiting. The window takes over the view, so closing it deletes both.
void present(QWidget* view, const QString& title, QSize size, QPointer<QWidget>& slot)
{
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Nothing else deletes the window, as it has no parent. Deleting it on close also clears its
    // slot.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->setFixedSize(size);
    slot = window; // an earlier window stays open
    window->show();
    // Centres within the area free of panels and docks. On a free area of 1920 by 1040 at the
    // origin, a 440 by 580 window goes to 959 - 219 = 740 across and 519 - 289 = 230 down.
    if (QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->raise();
    window->activateWindow();
}

} // namespace

// The user id is handed on to the view, whose constructor leaves that parameter unnamed and
// unused. The same holds for the other three.
void Kinloop::presentContact(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                             std::function<void()> onSubmitted)
{
    present(new ContactView(userId, flowSlug, std::move(onSubmitted)), QObject::tr("Contact"), {440, 580}, windowSlots().contact);
}

// The attachments are copied on the way into the view, then moved on to its store, so the caller's
// list need not outlive this call.
void Kinloop::presentCrashReport(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                                 const QList<CrashAttachment>& attachments, std::function<void()> onSubmitted)
{
    present(new CrashReportView(userId, flowSlug, attachments, std::move(onSubmitted)), QObject::tr("Report a crash"),
            {440, 620}, windowSlots().crash);
}

void Kinloop::presentFeedback(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                              std::function<void()> onSubmitted)
{
    present(new FeedbackView(userId, flowSlug, std::move(onSubmitted)), QObject::tr("Feedback"), {440, 580},
            windowSlots().feedback);
}

void Kinloop::presentReport(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                            std::function<void()> onSubmitted)
{
    present(new ReportView(userId, flowSlug, std::move(onSubmitted)), QObject::tr("Report"), {440, 580}, windowSlots().report);
}

// Matches the flow name exactly, including case. Closing the newest window leaves its slot null,
// even if an earlier window of the same flow is still open.
QWidget* Kinloop::lastFormWindow(const char* flow)
{
    const QString name = QString::fromLatin1(flow);
    WindowSlots& windows = windowSlots();
    if (name == QLatin1String("contact"))
        return windows.contact;
    if (name == QLatin1String("crash"))
        return windows.crash;
    if (name == QLatin1String("feedback"))
        return windows.feedback;
    if (name == QLatin1String("report"))
        return windows.report;
    // An unknown name gives the same answer as a flow with no window.
    return nullptr;
}

} // namespace fernway

#include "moc_FormViews.cpp"
