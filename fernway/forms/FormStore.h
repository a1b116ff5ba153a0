#pragma once

#include "FormRecords.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace fernway {

// What every form's store shares: the loaded form's state and the submission's. A store
// lives on the GUI thread; its fetch and submission run on a worker thread and report back
// here, so the window never waits on the network.
class FormStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasForm() const = 0;
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool submitting() const { return m_submitting; }
    const std::optional<QString>& submitError() const { return m_submitError; }
    bool submitted() const { return m_submitted; }
    // Whether the inputs satisfy the form's rules (a submission in flight is not looked at).
    virtual bool canSubmit() const = 0;
    // Why the form can never be sent as published (it requires an input it does not show);
    // empty when nothing stands in the way but the user's own input.
    virtual QString blockedReason() const = 0;

    virtual void load() = 0;
    virtual void submit() = 0;
    // The accent colour the service published for this form, if any.
    virtual std::optional<QString> accentColor() const = 0;

    // Custom fields' values (forms that have custom fields): a field gets an entry when its
    // control first writes one; an untouched field reads as empty.
    QString fieldValue(const QString& id) const { return m_fieldValues.value(id); }
    void setFieldValue(const QString& id, const QString& value);
    const FieldValues& fieldValues() const { return m_fieldValues; }

signals:
    // A form was loaded, a load failed, or the submission succeeded: the screen changes.
    void screenChanged();
    // An input changed, or a submission started or failed: the submit area changes.
    void submitStateChanged();

protected:
    // Runs `work` on a worker thread and `done` with its result back on this store's thread.
    // The work waits on the network, so it runs on the forms' own threads: Qt paints and
    // scales images with the global pool's threads (as many as there are cores), and a request
    // holding one of them would hold the window's painting until the answer came.
    template <typename Work, typename Done>
    void inBackground(Work work, Done done)
    {
        using Result = decltype(work());
        auto* watcher = new QFutureWatcher<Result>(this);
        connect(watcher, &QFutureWatcher<Result>::finished, this, [watcher, done = std::move(done)] {
            done(watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run(requestThreads(), std::move(work)));
    }

    // The threads the forms' requests wait on, apart from the global pool.
    static QThreadPool* requestThreads();

    void beginLoad();
    void loadFailed(const QString& text);
    void loaded();
    // Marks a submission as started; false when no form is loaded (nothing is sent then).
    bool beginSubmit();
    void submitFinished(const std::optional<QString>& error);
    void inputsChanged() { emit submitStateChanged(); }

    FieldValues m_fieldValues;

private:
    std::optional<QString> m_loadError;
    bool m_submitting = false;
    std::optional<QString> m_submitError;
    bool m_submitted = false;
};

// The text trimmed of white space and line breaks at both ends is empty.
bool isBlank(const QString& text);

// Every required custom field that is not an on/off switch has a value that is not blank.
bool requiredFieldsFilled(const std::optional<QList<CustomField>>& fields, const FieldValues& values);

// A toggle that says `required` (whether or not it is enabled) holds a blank text.
bool blocksAsRequired(const std::optional<FormToggle>& toggle, const QString& text);

// The sentence for an input the form requires but does not show, or nothing. `what` names
// the input: "a name", "an e-mail address".
std::optional<QString> hiddenRequirement(const std::optional<FormToggle>& toggle, const QString& what);

// The toggle is there and switched on.
inline bool isEnabled(const std::optional<FormToggle>& toggle) { return toggle && toggle->enabled; }

} // namespace fernway
