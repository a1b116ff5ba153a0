#pragma once

#include "FormFlow.h"
#include "FormRecords.h"

#include <QList>

// The contact flow: a published contact form with built-in name, e-mail and message inputs
// and custom fields, and the submission of what the user typed.
namespace fernway {

struct ContactConfig {
    struct Intro {
        QString title, subtitle, submitLabel;
        std::optional<QString> legal;
    };
    Intro intro;
    std::optional<FormToggle> nameField, emailField, messageField;
    std::optional<QList<CustomField>> fields;
    FormSuccess success;
    std::optional<QString> colorScheme;
    std::optional<FormHero> hero;

    static std::optional<ContactConfig> fromJson(const nlohmann::json& json, QString* reason = nullptr);
};

struct ContactForm {
    QString flowSlug;
    FeedbackBrand app;
    ContactConfig config;
};

namespace ContactFlow {
extern const FormFlowTexts kTexts;
nlohmann::json submitBody(const KinloopConfig& config, const std::optional<QString>& name,
                          const std::optional<QString>& email, const std::optional<QString>& message,
                          const std::optional<FieldValues>& fields, const std::optional<QString>& flowSlug);
} // namespace ContactFlow

namespace Kinloop {
// Both block their thread until the answer is in: call them off the GUI thread.
FlowResult<ContactForm> contactForm(const std::optional<QString>& flowSlug);
std::optional<FlowError> submitContact(const std::optional<QString>& name, const std::optional<QString>& email,
                                       const std::optional<QString>& message, const std::optional<FieldValues>& fields,
                                       const std::optional<QString>& flowSlug);
} // namespace Kinloop

} // namespace fernway
