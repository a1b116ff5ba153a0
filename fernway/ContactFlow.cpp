/*
 * Reads a published contact form's JSON into a ContactConfig and builds the body that submits what
 * the user entered. The two Kinloop calls hand kTexts to FormFlow, which carries out the request:
 * contactForm names the form and config types to fill, and submitContact passes a callback that
 * makes the body from the KinloopConfig it is given. This code keeps nothing between the two
 * calls, so each takes the flow slug.
 */
#include "ContactFlow.h"

#include "detail/RecordReader.h"

namespace fernway {

const FormFlowTexts ContactFlow::kTexts = {"api/public/contact", "Contact request failed (",
                                           "Couldn't read the contact config: ", "This contact flow isn't published yet."};

// The result is all or nothing: a failed intro or shared tail gives nullopt, never a half-filled
// config. The same `reason` goes to each reader, so the caller gets its explanation through one
// pointer.
std::optional<ContactConfig> ContactConfig::fromJson(const nlohmann::json& json, QString* reason)
{
    detail::RecordReader config(json, reason);
    ContactConfig result;
    detail::RecordReader intro(config.required("intro"), reason);
    result.intro = {intro.text("title"), intro.text("subtitle"), intro.text("submitLabel"), intro.optionalText("legal")};
    if (!intro.ok())
        return std::nullopt;
    // One flag runs through the toggles, the custom fields and the shared tail. It isn't tested in
    // between; the return value of readSharedTail decides.
    bool ok = true;
    result.nameField = detail::readToggle(config, "nameField", reason, ok);
    result.emailField = detail::readToggle(config, "emailField", reason, ok);
    result.messageField = detail::readToggle(config, "messageField", reason, ok);
    result.fields = detail::readFields(config, reason, ok);
    if (!detail::readSharedTail(config, result, reason, ok))
        return std::nullopt;
    return result;
}

nlohmann::json ContactFlow::submitBody(const KinloopConfig& config, const std::optional<QString>& name,
                                       const std::optional<QString>& email, const std::optional<QString>& message,
                                       const std::optional<FieldValues>& fields, const std::optional<QString>& flowSlug)
{
    nlohmann::json body = FormFlow::bodyBase(config, "sdk", flowSlug);
    FormFlow::putIfNotEmpty(body, "name", name);
    FormFlow::putIfNotEmpty(body, "email", email);
    FormFlow::putIfNotEmpty(body, "message", message);
    // Absent and empty fields are treated alike: the body then has no "attributes" key at all.
    if (fields && !fields->isEmpty())
        body["attributes"] = FormFlow::attributes(*fields);
    return body;
}

FlowResult<ContactForm> Kinloop::contactForm(const std::optional<QString>& flowSlug)
{
    return FormFlow::fetchForm<ContactForm, ContactConfig>(ContactFlow::kTexts, flowSlug);
}

std::optional<FlowError> Kinloop::submitContact(const std::optional<QString>& name, const std::optional<QString>& email,
                                                const std::optional<QString>& message,
                                                const std::optional<FieldValues>& fields,
                                                const std::optional<QString>& flowSlug)
{
    // The lambda borrows the arguments by reference, so it must run before submitContact returns.
    return FormFlow::submitWith(ContactFlow::kTexts, [&](const KinloopConfig& config) {
        return ContactFlow::submitBody(config, name, email, message, fields, flowSlug);
    });
}

} // namespace fernway
