#pragma once

#include "forms/FormScreen.h"
#include "forms/FormStores.h"

// The four forms: each a form screen over its store, laid out from the published form.
namespace fernway {

class FeedbackView : public forms::FormScreen {
    Q_OBJECT
public:
    // `userId` is accepted and not used: feedback carries no user.
    FeedbackView(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                 std::function<void()> onSubmitted = {}, QWidget* parent = nullptr);
    FeedbackStore* feedbackStore() const { return m_store; }

protected:
    QWidget* formBody() override;
    std::optional<FormSuccess> success() const override;

private:
    FeedbackStore* m_store;
};

class CrashReportView : public forms::FormScreen {
    Q_OBJECT
public:
    CrashReportView(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                    QList<CrashAttachment> attachments, std::function<void()> onSubmitted = {}, QWidget* parent = nullptr);
    CrashReportStore* crashStore() const { return m_store; }

protected:
    QWidget* formBody() override;
    std::optional<FormSuccess> success() const override;

private:
    CrashReportStore* m_store;
};

class ContactView : public forms::FormScreen {
    Q_OBJECT
public:
    ContactView(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                std::function<void()> onSubmitted = {}, QWidget* parent = nullptr);
    ContactStore* contactStore() const { return m_store; }

protected:
    QWidget* formBody() override;
    std::optional<FormSuccess> success() const override;

private:
    ContactStore* m_store;
};

class ReportView : public forms::FormScreen {
    Q_OBJECT
public:
    ReportView(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
               std::function<void()> onSubmitted = {}, QWidget* parent = nullptr);
    ReportStore* reportStore() const { return m_store; }

protected:
    QWidget* formBody() override;
    std::optional<FormSuccess> success() const override;

private:
    ReportStore* m_store;
};

namespace Kinloop {
// Each opens its form in a window of its own and returns at once; the form loads itself.
// The last window a flow opened is kept in the flow's slot; opening again makes another.
void presentContact(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                    std::function<void()> onSubmitted = {});
void presentCrashReport(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                        const QList<CrashAttachment>& attachments, std::function<void()> onSubmitted = {});
void presentFeedback(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                     std::function<void()> onSubmitted = {});
void presentReport(const std::optional<QString>& userId, const std::optional<QString>& flowSlug,
                   std::function<void()> onSubmitted = {});
// The window the flow's present call opened last (for hosts and tests), or null.
QWidget* lastFormWindow(const char* flow);
} // namespace Kinloop

} // namespace fernway
