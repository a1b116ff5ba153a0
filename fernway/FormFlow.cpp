/*
 * Fetches a flow's form by GET and posts submissions, reporting failures as FlowError values.
 * `fetch` reads the stored configuration itself, while `submit` takes it from its caller, so that
 * `bodyBase` and the request can work from the same one. Both form the address, refuse it before
 * any traffic unless `isSecureServiceAddress` accepts it, and test for a transport error before
 * looking at the status. Errors point at the flow's texts, which `description` reads later.
 */
#include "FormFlow.h"

#include "detail/HttpExchange.h"

namespace fernway {

// For http, the prefix supplies the opening bracket and this code closes it: "Crash report request
// failed (" with status 503 and body "busy" gives "Crash report request failed (503): busy".
// `texts` must be set for the http, decode and notOpen kinds.
QString FlowError::description() const
{
    switch (kind) {
    case Kind::http:
        return QString::fromUtf8(texts->requestPrefix) + QString::number(status) + QStringLiteral("): ")
            + body.value_or(QStringLiteral("no body"));
    case Kind::transport: return QStringLiteral("Network error: ") + detail;
    case Kind::decode: return QString::fromUtf8(texts->decodePrefix) + detail;
    case Kind::notConfigured: return QStringLiteral("Kinloop.configure(_:) must be called first.");
    case Kind::notOpen: return QString::fromUtf8(texts->notOpenText);
    }
    return {};
}

namespace {

// Keeps the address of `texts`, not a copy, so the texts must outlive every copy of the error.
FlowError error(const FormFlowTexts& texts, FlowError::Kind kind)
{
    FlowError failure;
    failure.kind = kind;
    failure.texts = &texts;
    return failure;
}

FlowError httpError(const FormFlowTexts& texts, const detail::HttpAnswer& answer)
{
    FlowError failure = error(texts, FlowError::Kind::http);
    failure.status = answer.status;
    failure.body = detail::strictUtf8(answer.body);
    return failure;
}

FlowError transportError(const FormFlowTexts& texts, const QString& reason)
{
    FlowError failure = error(texts, FlowError::Kind::transport);
    failure.detail = reason;
    return failure;
}

// Absent and null both give nothing and leave `ok` alone; another type clears it. `ok` is never
// set back to true, so one flag can cover several calls and be tested once at the end.
std::optional<QString> optionalText(const nlohmann::json& object, const char* key, bool& ok)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// The envelope: "flowSlug", "app" and "config", each required.
std::optional<FetchedForm> decodeEnvelope(const QByteArray& bytes, QString& reason)
{
    // The last two arguments mean no callback and no exceptions: malformed input comes back as a
    // discarded value, which the next test catches together with valid JSON that is not an object.
    const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        reason = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
        return std::nullopt;
    }
    // Also used for a key that is present with the wrong type, so the reason reads the same in
    // both cases.
    const auto missing = [&](const char* key) {
        reason = QStringLiteral("The data couldn’t be read because it is missing “%1”.").arg(QLatin1String(key));
        return std::nullopt;
    };
    const auto slug = json.find("flowSlug");
    if (slug == json.end() || !slug->is_string())
        return missing("flowSlug");
    const auto app = json.find("app");
    if (app == json.end() || !app->is_object())
        return missing("app");
    const auto name = app->find("name");
    if (name == app->end() || !name->is_string())
        return missing("name");
    const auto config = json.find("config");
    if (config == json.end() || !config->is_object())
        return missing("config");
    bool ok = true;
    FetchedForm form;
    form.flowSlug = QString::fromStdString(slug->get<std::string>());
    form.app.name = QString::fromStdString(name->get<std::string>());
    form.app.logoUrl = optionalText(*app, "logoUrl", ok);
    form.app.websiteUrl = optionalText(*app, "websiteUrl", ok);
    if (!ok) {
        reason = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
        return std::nullopt;
    }
    // Only known to be an object at this point; its contents are checked when the flow's own
    // record is read in `fetchForm`.
    form.config = *config;
    return form;
}

} // namespace

FlowError FormFlow::notConfigured(const FormFlowTexts& texts)
{
    return error(texts, FlowError::Kind::notConfigured);
}

void FormFlow::putIfNotEmpty(nlohmann::json& body, const char* key, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        body[key] = value->toStdString();
}

nlohmann::json FormFlow::attributes(const FieldValues& fields)
{
    // Starting from an explicit object makes an empty map serialise as {} and not as null.
    nlohmann::json map = nlohmann::json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        map[it.key().toStdString()] = it.value().toStdString();
    return map;
}

FlowError FormFlow::decodeError(const FormFlowTexts& texts, const QString& reason)
{
    FlowError failure = error(texts, FlowError::Kind::decode);
    failure.detail = reason;
    return failure;
}

nlohmann::json FormFlow::bodyBase(const KinloopConfig& config, const char* source, const std::optional<QString>& flowSlug)
{
    nlohmann::json body = nlohmann::json::object();
    body["appSlug"] = config.appSlug.toStdString();
    // Only an absent slug leaves the key out; an empty one is written as it is.
    if (flowSlug)
        body["flowSlug"] = flowSlug->toStdString();
    body["source"] = source;
    return body;
}

FlowResult<FetchedForm> FormFlow::fetch(const FormFlowTexts& texts, const std::optional<QString>& flowSlug)
{
    const std::optional<KinloopConfig> config = Kinloop::config();
    if (!config)
        return notConfigured(texts);
    QUrl url = serviceAddress(config->baseURL, QString::fromUtf8(texts.path));
    // Values are encoded before they are joined, so a slug such as "a&b" travels as "a%26b" and
    // cannot start a new parameter. StrictMode below then takes the finished query as already
    // encoded.
    QString query = QStringLiteral("appSlug=") + QString::fromLatin1(QUrl::toPercentEncoding(config->appSlug));
    if (flowSlug && !flowSlug->isEmpty())
        query += QStringLiteral("&flowSlug=") + QString::fromLatin1(QUrl::toPercentEncoding(*flowSlug));
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid() || !isSecureServiceAddress(url))
        return error(texts, FlowError::Kind::notOpen);

    detail::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = config->requestTimeout;
    request.headers = {{"Accept", "application/json"}};
    const detail::HttpAnswer answer = detail::exchange(request);
    if (answer.transportError)
        return transportError(texts, *answer.transportError);
    // Must come before the range test, which would otherwise turn an unpublished form's 404 into a
    // plain http error.
    if (answer.status == 404)
        return error(texts, FlowError::Kind::notOpen);
    if (answer.status < 200 || answer.status > 299)
        return httpError(texts, answer);
    QString reason;
    std::optional<FetchedForm> form = decodeEnvelope(answer.body, reason);
    if (!form)
        return decodeError(texts, reason);
    // The move builds the variant's form from the local record without copying its JSON tree.
    return std::move(*form);
}

std::optional<FlowError> FormFlow::submit(const FormFlowTexts& texts, const KinloopConfig& config, const nlohmann::json& body)
{
    const QUrl url = serviceAddress(config.baseURL, QString::fromUtf8(texts.path));
    if (!url.isValid() || !isSecureServiceAddress(url))
        return error(texts, FlowError::Kind::notOpen);
    detail::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutSeconds = config.requestTimeout;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = QByteArray::fromStdString(body.dump());
    const detail::HttpAnswer answer = detail::exchange(request);
    if (answer.transportError)
        return transportError(texts, *answer.transportError);
    // A 404 gets no special treatment here, unlike in `fetch`: it is reported as an http error
    // with its status and body.
    if (answer.status < 200 || answer.status > 299)
        return httpError(texts, answer);
    return std::nullopt;
}

} // namespace fernway
