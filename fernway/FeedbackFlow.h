#pragma once

#include "FormFlow.h"
#include "FormRecords.h"

#include <QList>

// The feedback flow: free text with an optional star rating, e-mail and custom fields.
namespace fernway {

struct FeedbackConfig {
    struct Intro {
        QString title, subtitle, messagePlaceholder, submitLabel;
        std::optional<QString> legal;
    };
    Intro intro;
    std::optional<FormToggle> rating; // its placeholder is the prompt shown with the stars
    std::optional<FormToggle> emailField;
    FormSuccess success;
    std::optional<QList<CustomField>> fields;
    std::optional<QString> colorScheme;
    std::optional<FormHero> hero;

    static std::optional<FeedbackConfig> fromJson(const nlohmann::json& json, QString* reason = nullptr);
};

struct FeedbackForm {
    QString flowSlug;
    FeedbackBrand app;
    FeedbackConfig config;
};

namespace FeedbackFlow {
extern const FormFlowTexts kTexts;
nlohmann::json submitBody(const KinloopConfig& config, const QString& message, const std::optional<int>& rating,
                          const std::optional<QString>& email, const std::optional<FieldValues>& fields,
                          const std::optional<QString>& flowSlug);
} // namespace FeedbackFlow

namespace Kinloop {
// Both block their thread until the answer is in: call them off the GUI thread.
FlowResult<FeedbackForm> feedbackForm(const std::optional<QString>& flowSlug);
std::optional<FlowError> submitFeedback(const QString& message, const std::optional<int>& rating,
                                        const std::optional<QString>& email, const std::optional<FieldValues>& fields,
                                        const std::optional<QString>& flowSlug);
} // namespace Kinloop

} // namespace fernway
