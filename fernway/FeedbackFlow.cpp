/*
 * Reads the published feedback form into a config and builds the JSON body of a feedback
 * submission. Both public calls hand their work to FormFlow with this flow's texts: feedbackForm
 * has it parse the answer as a FeedbackConfig, and submitFeedback gives it a callback that builds
 * the body from the configuration.
 */
#include "FeedbackFlow.h"

#include "detail/RecordReader.h"

namespace fernway {

const FormFlowTexts FeedbackFlow::kTexts = {"api/public/feedback", "Feedback request failed (",
                                            "Couldn't read the feedback config: ",
                                            "This feedback flow isn't published yet."};

std::optional<FeedbackConfig> FeedbackConfig::fromJson(const nlohmann::json& json, QString* reason)
{
    detail::RecordReader config(json, reason);
    FeedbackConfig result;
    detail::RecordReader intro(config.required("intro"), reason);
    // The order must follow the members of FeedbackConfig's intro, because the values are matched
    // by position and not by name.
    result.intro = {intro.text("title"), intro.text("subtitle"), intro.text("messagePlaceholder"),
                    intro.text("submitLabel"), intro.optionalText("legal")};
    if (!intro.ok())
        return std::nullopt;
    // One flag runs through all the optional sections, so a problem in any of them is judged once,
    // with readSharedTail's result, before the config is returned.
    bool ok = true;
    result.rating = detail::readToggle(config, "rating", reason, ok, "prompt");
    result.emailField = detail::readToggle(config, "emailField", reason, ok);
    result.fields = detail::readFields(config, reason, ok);
    if (!detail::readSharedTail(config, result, reason, ok))
        return std::nullopt;
    return result;
}

nlohmann::json FeedbackFlow::submitBody(const KinloopConfig& config, const QString& message, const std::optional<int>& rating,
                                        const std::optional<QString>& email, const std::optional<FieldValues>& fields,
                                        const std::optional<QString>& flowSlug)
{
    nlohmann::json body = FormFlow::bodyBase(config, "sdk", flowSlug);
    body["message"] = message.toStdString();
    // Presence decides, not the value, so a rating of 0 is sent too.
    if (rating)
        body["rating"] = *rating;
    FormFlow::putIfNotEmpty(body, "email", email);
    // Absent and empty field values are treated alike: the body then has no "attributes" key at
    // all.
    if (fields && !fields->isEmpty())
        body["attributes"] = FormFlow::attributes(*fields);
    return body;
}

FlowResult<FeedbackForm> Kinloop::feedbackForm(const std::optional<QString>& flowSlug)
{
    return FormFlow::fetchForm<FeedbackForm, FeedbackConfig>(FeedbackFlow::kTexts, flowSlug);
}

std::optional<FlowError> Kinloop::submitFeedback(const QString& message, const std::optional<int>& rating,
                                                 const std::optional<QString>& email,
                                                 const std::optional<FieldValues>& fields,
                                                 const std::optional<QString>& flowSlug)
{
    // The body is built inside the callback because it needs the KinloopConfig, which submitWith
    // supplies.
    return FormFlow::submitWith(FeedbackFlow::kTexts, [&](const KinloopConfig& config) {
        return FeedbackFlow::submitBody(config, message, rating, email, fields, flowSlug);
    });
}

} // namespace fernway
