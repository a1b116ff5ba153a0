/*
 * Gives each kind of form its rules, its fetch and its submission. load() asks on a worker thread,
 * then stores either the form or the error text back on the GUI thread. canSubmit() and
 * blockedReason() judge the inputs against the loaded configuration. submit() copies what it sends
 * into the worker's function, so edits made during a submission do not reach the request, and it
 * sends the slug of the loaded form rather than the one originally asked for.
 */
#include "forms/FormStores.h"

#include "CrashMonitor.h"

namespace fernway {

namespace {

// Works for any form whose configuration has an optional hero. No form, no hero and no colour all
// come out as nothing, which makes the screen fall back to the desktop's highlight colour.
template <typename Form>
std::optional<QString> heroAccent(const std::optional<Form>& form)
{
    if (!form || !form->config.hero)
        return std::nullopt;
    return form->config.hero->accentColor;
}

// Turns the outcome of a submission into what submitFinished() expects: nothing means it
// succeeded.
std::optional<QString> errorText(const std::optional<FlowError>& error)
{
    if (!error)
        return std::nullopt;
    return error->description();
}

} // namespace

// ----- feedback

FeedbackStore::FeedbackStore(std::optional<QString> flowSlug, QObject* parent)
    : FormStore(parent)
    , m_flowSlug(std::move(flowSlug))
{
}

std::optional<QString> FeedbackStore::accentColor() const { return heroAccent(m_form); }

bool FeedbackStore::canSubmit() const
{
    // The message is required whatever the configuration says.
    if (!m_form || isBlank(message))
        return false;
    const FeedbackConfig& config = m_form->config;
    // A rating of 0 means no star was chosen. `enabled` is not looked at: a required rating that
    // is switched off still blocks the form, and blockedReason() supplies the explanation.
    if (config.rating && config.rating->required.value_or(false) && rating == 0)
        return false;
    if (blocksAsRequired(config.emailField, email))
        return false;
    return requiredFieldsFilled(config.fields, m_fieldValues);
}

QString FeedbackStore::blockedReason() const
{
    if (!m_form)
        return {};
    // The rating's sentence wins when both inputs are required but hidden, so the user sees one
    // reason at a time.
    return hiddenRequirement(m_form->config.rating, tr("a rating"))
        .value_or(hiddenRequirement(m_form->config.emailField, tr("an e-mail address")).value_or(QString()));
}

void FeedbackStore::load()
{
    beginLoad();
    inBackground([slug = m_flowSlug] { return Kinloop::feedbackForm(slug); },
                 [this](const FlowResult<FeedbackForm>& result) {
                     if (const auto* failure = std::get_if<FlowError>(&result))
                         return loadFailed(failure->description());
                     // The form is stored before loaded() is called, because the screen is rebuilt
                     // from the store during that call.
                     m_form = std::get<FeedbackForm>(result);
                     loaded();
                 });
}

void FeedbackStore::submit()
{
    if (!beginSubmit())
        return;
    const FeedbackConfig& config = m_form->config;
    // A rating goes along only when its input is shown and a star is lit: 4 is sent as 4, while 0
    // is sent as no rating at all.
    const std::optional<int> stars = isEnabled(config.rating) && rating > 0 ? std::optional<int>(rating) : std::nullopt;
    // An address field that is shown but left empty sends an empty text; nothing is sent for it
    // only when the field is off or absent.
    const std::optional<QString> address = isEnabled(config.emailField) ? std::optional<QString>(email) : std::nullopt;
    // No entries means no custom field was ever written, and then the whole map is left out.
    const std::optional<FieldValues> fields = m_fieldValues.isEmpty() ? std::nullopt : std::optional<FieldValues>(m_fieldValues);
    // The captures are evaluated here on the GUI thread, trimming included, so the worker never
    // touches the store's members.
    inBackground([text = message.trimmed(), stars, address, fields, slug = m_form->flowSlug] {
        return errorText(Kinloop::submitFeedback(text, stars, address, fields, slug));
    },
                 [this](const std::optional<QString>& error) { submitFinished(error); });
}

// ----- crash report

CrashReportStore::CrashReportStore(std::optional<QString> flowSlug, QList<CrashAttachment> attachments, QObject* parent)
    : FormStore(parent)
    , m_flowSlug(std::move(flowSlug))
    , m_attachments(std::move(attachments))
{
    // A crash captured earlier takes precedence over the present state of the program. The flag
    // records which of the two was taken, so that a successful report clears only a captured
    // crash.
    if (std::optional<CrashDiagnostics> pending = Kinloop::pendingCrash()) {
        m_diagnostics = *pending;
        m_fromPendingCrash = true;
    } else {
        m_diagnostics = CrashDiagnostics::current();
    }
}

std::optional<QString> CrashReportStore::accentColor() const { return heroAccent(m_form); }

bool CrashReportStore::canSubmit() const
{
    // `m_form` comes first because the last condition reads its configuration.
    return m_form && !isBlank(message) && !blocksAsRequired(m_form->config.emailField, email);
}

QString CrashReportStore::blockedReason() const
{
    return m_form ? hiddenRequirement(m_form->config.emailField, tr("an e-mail address")).value_or(QString()) : QString();
}

void CrashReportStore::load()
{
    beginLoad();
    inBackground([slug = m_flowSlug] { return Kinloop::crashReportForm(slug); },
                 [this](const FlowResult<CrashForm>& result) {
                     if (const auto* failure = std::get_if<FlowError>(&result))
                         return loadFailed(failure->description());
                     m_form = std::get<CrashForm>(result);
                     loaded();
                 });
}

void CrashReportStore::submit()
{
    if (!beginSubmit())
        return;
    const std::optional<QString> address =
        isEnabled(m_form->config.emailField) ? std::optional<QString>(email) : std::nullopt;
    // Leaving the diagnostics out does not affect the attachments, which are passed on either way.
    const std::optional<CrashDiagnostics> diagnostics =
        includeDiagnostics ? std::optional<CrashDiagnostics>(m_diagnostics) : std::nullopt;
    inBackground([text = message.trimmed(), address, diagnostics, attachments = m_attachments, slug = m_form->flowSlug] {
        return errorText(Kinloop::submitCrashReport(text, address, diagnostics, attachments, slug));
    },
                 [this](const std::optional<QString>& error) {
                     // The captured crash is reported now: it is not offered again.
                     if (!error && m_fromPendingCrash)
                         CrashMonitor::clear();
                     // Comes after the clearing, so whoever reacts to the success no longer finds
                     // the captured crash pending. After a failure nothing is cleared and the
                     // report can be sent again.
                     submitFinished(error);
                 });
}

// Joins the known parts and skips missing ones without leaving a stray separator. Model "X1",
// platform "linux", system version "6.1", app version "2.0" and build "45" give "X1 · Linux 6.1 ·
// v2.0 (45)"; with no model the text starts at "Linux".
QString CrashReportStore::summary(const CrashDiagnostics& diagnostics)
{
    QStringList parts;
    if (diagnostics.deviceModel)
        parts << *diagnostics.deviceModel;
    if (diagnostics.osVersion) {
        const QString platform = diagnostics.platform.value_or(QString());
        const QString system = platform == QLatin1String("linux")   ? QStringLiteral("Linux")
                               : platform == QLatin1String("macos") ? QStringLiteral("macOS")
                                                                    : QStringLiteral("iOS");
        parts << system + QLatin1Char(' ') + *diagnostics.osVersion;
    }
    // The build number appears only behind an app version; alone it is not shown.
    if (diagnostics.appVersion) {
        QString version = QStringLiteral("v") + *diagnostics.appVersion;
        if (diagnostics.buildNumber)
            version += QStringLiteral(" (%1)").arg(*diagnostics.buildNumber);
        parts << version;
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

// ----- contact

ContactStore::ContactStore(std::optional<QString> flowSlug, QObject* parent)
    : FormStore(parent)
    , m_flowSlug(std::move(flowSlug))
{
}

std::optional<QString> ContactStore::accentColor() const { return heroAccent(m_form); }

bool ContactStore::canSubmit() const
{
    if (!m_form)
        return false;
    const ContactConfig& config = m_form->config;
    // A required field counts even when the service left it switched off: such a form
    // cannot be sent, and the view says why.
    return !blocksAsRequired(config.nameField, name) && !blocksAsRequired(config.emailField, email)
        && !blocksAsRequired(config.messageField, message) && requiredFieldsFilled(config.fields, m_fieldValues);
}

QString ContactStore::blockedReason() const
{
    if (!m_form)
        return {};
    const ContactConfig& config = m_form->config;
    // Checks name, address and message in that order and returns the first reason found. The pairs
    // hold pointers to the toggles, which avoids copying them and is valid while `m_form` stays
    // unchanged.
    for (const auto& [toggle, what] : {std::pair{&config.nameField, tr("a name")},
                                       std::pair{&config.emailField, tr("an e-mail address")},
                                       std::pair{&config.messageField, tr("a message")}}) {
        if (std::optional<QString> reason = hiddenRequirement(*toggle, what))
            return *reason;
    }
    return {};
}

void ContactStore::load()
{
    beginLoad();
    inBackground([slug = m_flowSlug] { return Kinloop::contactForm(slug); },
                 [this](const FlowResult<ContactForm>& result) {
                     if (const auto* failure = std::get_if<FlowError>(&result))
                         return loadFailed(failure->description());
                     m_form = std::get<ContactForm>(result);
                     loaded();
                 });
}

void ContactStore::submit()
{
    if (!beginSubmit())
        return;
    const ContactConfig& config = m_form->config;
    // Separates an empty answer from an input that was not offered: a shown but empty name is sent
    // as an empty text, while a switched-off or absent one is sent as nothing.
    const auto ifEnabled = [](const std::optional<FormToggle>& toggle, const QString& text) {
        return isEnabled(toggle) ? std::optional<QString>(text) : std::nullopt;
    };
    const std::optional<FieldValues> fields = m_fieldValues.isEmpty() ? std::nullopt : std::optional<FieldValues>(m_fieldValues);
    inBackground([n = ifEnabled(config.nameField, name), e = ifEnabled(config.emailField, email),
                  m = ifEnabled(config.messageField, message), fields, slug = m_form->flowSlug] {
        return errorText(Kinloop::submitContact(n, e, m, fields, slug));
    },
                 [this](const std::optional<QString>& error) { submitFinished(error); });
}

// ----- problem report

ReportStore::ReportStore(std::optional<QString> flowSlug, QObject* parent)
    : FormStore(parent)
    , m_flowSlug(std::move(flowSlug))
{
}

std::optional<QString> ReportStore::accentColor() const { return heroAccent(m_form); }

bool ReportStore::canSubmit() const
{
    // A category must be chosen in addition to the message; an empty id means none has been.
    return m_form && !categoryId.isEmpty() && !isBlank(message) && !blocksAsRequired(m_form->config.emailField, email);
}

QString ReportStore::blockedReason() const
{
    if (!m_form)
        return {};
    // Checked first, since without categories canSubmit() cannot be met by choosing one, whatever
    // the address field asks for.
    if (m_form->config.categories.isEmpty())
        return tr("This form can’t be sent: it offers no category to choose.");
    return hiddenRequirement(m_form->config.emailField, tr("an e-mail address")).value_or(QString());
}

void ReportStore::load()
{
    beginLoad();
    inBackground([slug = m_flowSlug] { return Kinloop::reportForm(slug); },
                 [this](const FlowResult<ReportForm>& result) {
                     if (const auto* failure = std::get_if<FlowError>(&result))
                         return loadFailed(failure->description());
                     // Reached only when the result holds no error, so this std::get finds the
                     // form and does not throw.
                     m_form = std::get<ReportForm>(result);
                     loaded();
                 });
}

void ReportStore::submit()
{
    if (!beginSubmit())
        return;
    const std::optional<QString> address =
        isEnabled(m_form->config.emailField) ? std::optional<QString>(email) : std::nullopt;
    // The category travels as its id, not its visible text.
    inBackground([category = categoryId, text = message.trimmed(), address, slug = m_form->flowSlug] {
        return errorText(Kinloop::submitReport(category, text, address, slug));
    },
                 [this](const std::optional<QString>& error) { submitFinished(error); });
}

} // namespace fernway

#include "moc_FormStores.cpp"
