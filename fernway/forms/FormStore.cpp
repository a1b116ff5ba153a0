/*
 * Holds the rules and state changes the form stores share. A load goes from beginLoad() to
 * loaded() or loadFailed(), a submission from beginSubmit() to submitFinished(), and each step
 * stores its state before signalling.
 */
#include "forms/FormStore.h"

namespace fernway {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool requiredFieldsFilled(const std::optional<QList<CustomField>>& fields, const FieldValues& values)
{
    if (!fields)
        return true;
    for (const CustomField& field : *fields) {
        // Switches are exempt because an untouched one has no entry and would read as blank.
        if (field.required.value_or(false) && field.type != QLatin1String("boolean") && isBlank(values.value(field.id)))
            return false;
    }
    return true;
}

bool blocksAsRequired(const std::optional<FormToggle>& toggle, const QString& text)
{
    return toggle && toggle->required.value_or(false) && isBlank(text);
}

std::optional<QString> hiddenRequirement(const std::optional<FormToggle>& toggle, const QString& what)
{
    // Unlike blocksAsRequired(), this looks at `enabled`: required but switched off is a demand
    // the user cannot meet.
    if (toggle && toggle->required.value_or(false) && !toggle->enabled)
        return QObject::tr("This form can’t be sent: it asks for %1, but shows no field for it.").arg(what);
    return std::nullopt;
}

namespace {

// A few windows may send at once; each request mostly waits, so the count does not follow
// the number of cores.
class RequestThreads : public QThreadPool {
public:
    // A fifth request waits until one of the four ends.
    RequestThreads() { setMaxThreadCount(4); }
};
Q_GLOBAL_STATIC(RequestThreads, requestThreadPool)

} // namespace

QThreadPool* FormStore::requestThreads()
{
    return requestThreadPool();
}

void FormStore::setFieldValue(const QString& id, const QString& value)
{
    m_fieldValues.insert(id, value);
    inputsChanged();
}

void FormStore::beginLoad()
{
    m_loadError.reset();
    emit screenChanged();
}

void FormStore::loadFailed(const QString& text)
{
    m_loadError = text;
    emit screenChanged();
}

void FormStore::loaded()
{
    // The page comes first, so its submit area exists when the second signal arrives.
    emit screenChanged();
    emit submitStateChanged();
}

bool FormStore::beginSubmit()
{
    // Only the form's presence is checked; callers consult canSubmit() for the inputs.
    if (!hasForm())
        return false;
    m_submitting = true;
    m_submitError.reset();
    emit submitStateChanged();
    return true;
}

void FormStore::submitFinished(const std::optional<QString>& error)
{
    if (error) {
        m_submitError = error;
    } else {
        m_submitted = true;
        emit screenChanged();
    }
    m_submitting = false;
    emit submitStateChanged();
}

} // namespace fernway

#include "moc_FormStore.cpp"
