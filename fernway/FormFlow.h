#pragma once

#include "FormRecords.h"
#include "Kinloop.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

// What the four form flows (contact, crash report, feedback, problem report) share: the
// fetch of a flow's published form and the submission of what the user entered, each one
// request to "api/public/<flow>" under the configured base address.
namespace fernway {

// One flow's path and sentences.
struct FormFlowTexts {
    const char* path;          // "api/public/crash"
    const char* requestPrefix; // "Crash report request failed ("
    const char* decodePrefix;  // "Couldn't read the crash flow config: "
    const char* notOpenText;   // "This crash flow isn't published yet."
};

// A flow's error; `texts` words its description.
struct FlowError {
    enum class Kind { http, transport, decode, notConfigured, notOpen };
    Kind kind = Kind::http;
    int status = -1;             // http; -1 when the answer was not an HTTP answer
    std::optional<QString> body; // http: the answer as text, absent when it was not UTF-8
    QString detail;              // transport and decode: the underlying reason
    const FormFlowTexts* texts = nullptr;

    QString description() const;
};

// The application's brand as the service knows it.
struct FeedbackBrand {
    QString name;
    std::optional<QString> logoUrl;
    std::optional<QString> websiteUrl;
    friend bool operator==(const FeedbackBrand&, const FeedbackBrand&) = default;
};

// What a fetch returns: the flow the service answered with, the brand, and the flow's
// configuration as JSON (each flow decodes its own record from it).
struct FetchedForm {
    QString flowSlug;
    FeedbackBrand app;
    nlohmann::json config;
};

template <typename T>
using FlowResult = std::variant<T, FlowError>;

// Both calls block their thread until the answer is in: call them off the GUI thread. The
// configuration is read once, at the start. A base address that is not https (plain http
// only to this machine) counts as one from which no request address can be formed.
namespace FormFlow {

FlowResult<FetchedForm> fetch(const FormFlowTexts& texts, const std::optional<QString>& flowSlug);

// Posts `body`, which must already carry "appSlug", "source" and (when given) "flowSlug";
// see bodyBase. Success is any 2xx answer, whatever its body.
std::optional<FlowError> submit(const FormFlowTexts& texts, const KinloopConfig& config, const nlohmann::json& body);

// The part every submission body shares.
nlohmann::json bodyBase(const KinloopConfig& config, const char* source, const std::optional<QString>& flowSlug);

// Writes `value` under `key` when it is there and not empty (blanks only are written).
void putIfNotEmpty(nlohmann::json& body, const char* key, const std::optional<QString>& value);
// Custom field values as the JSON object the service takes.
nlohmann::json attributes(const FieldValues& fields);

FlowError notConfigured(const FormFlowTexts& texts);
FlowError decodeError(const FormFlowTexts& texts, const QString& reason);

// The fetch with the flow's own form record: `Form` holds flowSlug, app and config, and
// `Config::fromJson(json, &reason)` reads the configuration.
template <typename Form, typename Config>
FlowResult<Form> fetchForm(const FormFlowTexts& texts, const std::optional<QString>& flowSlug)
{
    FlowResult<FetchedForm> fetched = fetch(texts, flowSlug);
    if (auto* failure = std::get_if<FlowError>(&fetched))
        return *failure;
    FetchedForm& form = std::get<FetchedForm>(fetched);
    QString reason;
    std::optional<Config> config = Config::fromJson(form.config, &reason);
    if (!config)
        return decodeError(texts, reason);
    return Form{form.flowSlug, form.app, std::move(*config)};
}

// Sends `body` once the configuration is read; `makeBody` builds it from that configuration.
template <typename MakeBody>
std::optional<FlowError> submitWith(const FormFlowTexts& texts, MakeBody makeBody)
{
    const std::optional<KinloopConfig> config = Kinloop::config();
    if (!config)
        return notConfigured(texts);
    return submit(texts, *config, makeBody(*config));
}

} // namespace FormFlow

} // namespace fernway
