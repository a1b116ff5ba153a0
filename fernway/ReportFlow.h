#pragma once

#include "FormFlow.h"
#include "FormRecords.h"

#include <QList>

// The problem-report flow: the user picks one of the published categories, describes the
// problem and may leave an e-mail address.
namespace fernway {

struct ReportConfig {
    struct Intro {
        QString title, subtitle, messagePlaceholder, submitLabel;
        std::optional<QString> legal;
    };
    struct Category {
        QString id, label;
        std::optional<QString> emoji, hint;
    };
    Intro intro;
    QList<Category> categories;
    std::optional<FormToggle> emailField;
    FormSuccess success;
    std::optional<QString> colorScheme;
    std::optional<FormHero> hero;

    static std::optional<ReportConfig> fromJson(const nlohmann::json& json, QString* reason = nullptr);
};

struct ReportForm {
    QString flowSlug;
    FeedbackBrand app;
    ReportConfig config;
};

namespace ReportFlow {
extern const FormFlowTexts kTexts;
nlohmann::json submitBody(const KinloopConfig& config, const QString& category, const QString& message,
                          const std::optional<QString>& email, const std::optional<QString>& flowSlug);
} // namespace ReportFlow

namespace Kinloop {
// Both block their thread until the answer is in: call them off the GUI thread.
FlowResult<ReportForm> reportForm(const std::optional<QString>& flowSlug);
std::optional<FlowError> submitReport(const QString& category, const QString& message, const std::optional<QString>& email,
                                      const std::optional<QString>& flowSlug);
} // namespace Kinloop

} // namespace fernway
