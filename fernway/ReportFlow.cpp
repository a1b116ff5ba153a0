/*
 * Decodes the configuration of the problem-report form and builds the body of a submitted report.
 * Fetching and posting are left to FormFlow: reportForm and submitReport both hand it kTexts, and
 * submitReport adds a callback that makes the body from the configuration it is given.
 */
#include "ReportFlow.h"

#include "detail/RecordReader.h"

namespace fernway {

// The values are matched by position, so they must follow the order of FormFlowTexts.
const FormFlowTexts ReportFlow::kTexts = {"api/public/report", "Report request failed (",
                                          "Couldn't read the report config: ", "This report flow isn't published yet."};

std::optional<ReportConfig> ReportConfig::fromJson(const nlohmann::json& json, QString* reason)
{
    detail::RecordReader config(json, reason);
    ReportConfig result;
    detail::RecordReader intro(config.required("intro"), reason);
    // Values in braces are evaluated left to right, so the keys are read in this order.
    result.intro = {intro.text("title"), intro.text("subtitle"), intro.text("messagePlaceholder"),
                    intro.text("submitLabel"), intro.optionalText("legal")};
    if (!intro.ok())
        return std::nullopt;
    if (const nlohmann::json* categories = config.list("categories", true)) {
        for (const nlohmann::json& item : *categories) {
            detail::RecordReader category(item, reason);
            result.categories << Category{category.text("id"), category.text("label"), category.optionalText("emoji"),
                                          category.optionalText("hint")};
            // One unreadable category fails the whole configuration; the entry just appended is
            // discarded with the result.
            if (!category.ok())
                return std::nullopt;
        }
    }
    // The same flag passes through both helpers, and what readSharedTail returns decides whether
    // there is a result.
    bool ok = true;
    result.emailField = detail::readToggle(config, "emailField", reason, ok);
    if (!detail::readSharedTail(config, result, reason, ok))
        return std::nullopt;
    return result;
}

nlohmann::json ReportFlow::submitBody(const KinloopConfig& config, const QString& category, const QString& message,
                                      const std::optional<QString>& email, const std::optional<QString>& flowSlug)
{
    nlohmann::json body = FormFlow::bodyBase(config, "sdk", flowSlug);
    body["category"] = category.toStdString();
    body["message"] = message.toStdString();
    FormFlow::putIfNotEmpty(body, "email", email);
    return body;
}

FlowResult<ReportForm> Kinloop::reportForm(const std::optional<QString>& flowSlug)
{
    return FormFlow::fetchForm<ReportForm, ReportConfig>(ReportFlow::kTexts, flowSlug);
}

std::optional<FlowError> Kinloop::submitReport(const QString& category, const QString& message,
                                               const std::optional<QString>& email, const std::optional<QString>& flowSlug)
{
    // The callback holds the arguments by reference, so it must not be kept after submitReport
    // returns.
    return FormFlow::submitWith(ReportFlow::kTexts, [&](const KinloopConfig& config) {
        return ReportFlow::submitBody(config, category, message, email, flowSlug);
    });
}

} // namespace fernway
