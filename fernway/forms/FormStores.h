/*
 * Holds the state behind the four forms: the published form once there is one, and what the user
 * has typed so far. Each store fills in the same FormStore interface, so code that only loads,
 * checks and submits need not know which form it has. Input goes in through the setters, which
 * assign first and then call inputsChanged(), so whatever reacts to that call already sees the new
 * value. A store starts with no form, and hasForm() is false until m_form is filled.
 */
#pragma once

#include "ContactFlow.h"
#include "CrashReportFlow.h"
#include "FeedbackFlow.h"
#include "ReportFlow.h"
#include "forms/FormStore.h"

// The four forms' stores: what the user typed, whether it may be sent, and sending it.
namespace fernway {

class FeedbackStore : public FormStore {
    Q_OBJECT
public:
    explicit FeedbackStore(std::optional<QString> flowSlug, QObject* parent = nullptr);

    // Gives the optional itself, by reference, so test it before use. It is empty at first, and
    // references into its config are good only while the store lives and keeps that same form.
    const std::optional<FeedbackForm>& form() const { return m_form; }
    bool hasForm() const override { return m_form.has_value(); }
    bool canSubmit() const override;
    QString blockedReason() const override;
    void load() override;
    void submit() override;
    std::optional<QString> accentColor() const override;

    // The fields are public for reading, as the views do when they build their widgets. Write
    // through the setters, because a direct assignment skips inputsChanged().
    QString message, email;
    int rating = 0; // 0 for none, else 1 to 5 stars
    void setMessage(const QString& text) { message = text; inputsChanged(); }
    void setEmail(const QString& text) { email = text; inputsChanged(); }
    // Stores the number as given, with no range check, so the caller must keep to 0 to 5.
    void setRating(int stars) { rating = stars; inputsChanged(); }

private:
    std::optional<QString> m_flowSlug;
    std::optional<FeedbackForm> m_form;
};

class CrashReportStore : public FormStore {
    Q_OBJECT
public:
    // Reads the crash captured in an earlier run once, now; without one the report carries
    // this machine's diagnostics.
    CrashReportStore(std::optional<QString> flowSlug, QList<CrashAttachment> attachments, QObject* parent = nullptr);

    const std::optional<CrashForm>& form() const { return m_form; }
    bool hasForm() const override { return m_form.has_value(); }
    bool canSubmit() const override;
    QString blockedReason() const override;
    void load() override;
    void submit() override;
    std::optional<QString> accentColor() const override;

    QString message, email;
    // Starts on, so diagnostics are included unless the user clears the box.
    bool includeDiagnostics = true;
    void setMessage(const QString& text) { message = text; inputsChanged(); }
    void setEmail(const QString& text) { email = text; inputsChanged(); }
    void setIncludeDiagnostics(bool include) { includeDiagnostics = include; inputsChanged(); }

    // A reference into the store, so it must not outlive it.
    const CrashDiagnostics& diagnostics() const { return m_diagnostics; }
    bool fromPendingCrash() const { return m_fromPendingCrash; }

    // "ThinkPad X1 · Linux 12.0.0 · v2.1.0 (431)": the parts that are known.
    static QString summary(const CrashDiagnostics& diagnostics);

private:
    std::optional<QString> m_flowSlug;
    QList<CrashAttachment> m_attachments;
    CrashDiagnostics m_diagnostics;
    bool m_fromPendingCrash = false;
    std::optional<CrashForm> m_form;
};

// Unlike the other three, this form also takes a name.
class ContactStore : public FormStore {
    Q_OBJECT
public:
    explicit ContactStore(std::optional<QString> flowSlug, QObject* parent = nullptr);

    const std::optional<ContactForm>& form() const { return m_form; }
    bool hasForm() const override { return m_form.has_value(); }
    bool canSubmit() const override;
    QString blockedReason() const override;
    void load() override;
    void submit() override;
    std::optional<QString> accentColor() const override;

    QString name, email, message;
    void setName(const QString& text) { name = text; inputsChanged(); }
    void setEmail(const QString& text) { email = text; inputsChanged(); }
    void setMessage(const QString& text) { message = text; inputsChanged(); }

private:
    std::optional<QString> m_flowSlug;
    std::optional<ContactForm> m_form;
};

class ReportStore : public FormStore {
    Q_OBJECT
public:
    explicit ReportStore(std::optional<QString> flowSlug, QObject* parent = nullptr);

    const std::optional<ReportForm>& form() const { return m_form; }
    bool hasForm() const override { return m_form.has_value(); }
    bool canSubmit() const override;
    QString blockedReason() const override;
    void load() override;
    void submit() override;
    std::optional<QString> accentColor() const override;

    // The chosen category is kept by id, not by position, so it does not depend on the order of
    // the list.
    QString categoryId, message, email;
    void setCategoryId(const QString& id) { categoryId = id; inputsChanged(); }
    void setMessage(const QString& text) { message = text; inputsChanged(); }
    void setEmail(const QString& text) { email = text; inputsChanged(); }

private:
    std::optional<QString> m_flowSlug;
    std::optional<ReportForm> m_form;
};

} // namespace fernway
