/*
 * Builds the address of a QR code on the service's web host and can download the image behind it.
 * qrCodeURL gets its host from qrWebBaseURL and its flow and theme texts from the tables by way of
 * toRaw. qrCode asks it for the PNG form, checks the address, fetches it and decodes the bytes.
 */
#include "QRCodes.h"

#include "Kinloop.h"
#include "detail/HttpExchange.h"

namespace fernway {

namespace {

// Leading labels of the service's API host names; the web pages live on the host without it.
constexpr const char* kApiHostPrefixes[] = {"api.", "sdk.", "backend."};

// The table serves both directions. A flow without a row would turn into an empty string in toRaw
// and leave the address without its last path segment.
constexpr std::pair<Kinloop::QRFlow, const char*> kFlows[] = {
    {Kinloop::QRFlow::cancel, "cancel"},   {Kinloop::QRFlow::waitlist, "waitlist"},
    {Kinloop::QRFlow::feedback, "feedback"}, {Kinloop::QRFlow::report, "report"},
    {Kinloop::QRFlow::contact, "contact"}, {Kinloop::QRFlow::onboarding, "onboarding"},
    {Kinloop::QRFlow::wishlist, "wishlist"}, {Kinloop::QRFlow::link, "link"},
};
constexpr std::pair<Kinloop::QRTheme, const char*> kThemes[] = {
    {Kinloop::QRTheme::automatic, "auto"}, {Kinloop::QRTheme::light, "light"}, {Kinloop::QRTheme::dark, "dark"}};

} // namespace

QString Kinloop::toRaw(QRFlow flow)
{
    for (const auto& [value, text] : kFlows)
        if (value == flow)
            return QString::fromLatin1(text);
    return {};
}

std::optional<Kinloop::QRFlow> Kinloop::qrFlowFromRaw(const QString& text)
{
    for (const auto& [value, raw] : kFlows)
        if (text == QLatin1String(raw))
            return value;
    return std::nullopt;
}

QString Kinloop::toRaw(QRTheme theme)
{
    for (const auto& [value, text] : kThemes)
        if (value == theme)
            return QString::fromLatin1(text);
    return {};
}

std::optional<Kinloop::QRTheme> Kinloop::qrThemeFromRaw(const QString& text)
{
    for (const auto& [value, raw] : kThemes)
        if (text == QLatin1String(raw))
            return value;
    return std::nullopt;
}

QUrl qrWebBaseURL(const KinloopConfig& config)
{
    if (config.webBaseURL)
        return *config.webBaseURL;
    const QString host = config.baseURL.host();
    if (host.isEmpty())
        return config.baseURL;
    for (const char* prefix : kApiHostPrefixes) {
        // At most one label comes off, and only at the start: a host beginning "api.sdk." keeps
        // "sdk.".
        if (host.startsWith(QLatin1String(prefix))) {
            QUrl web = config.baseURL;
            web.setHost(host.mid(qsizetype(qstrlen(prefix))));
            return web.isValid() ? web : config.baseURL;
        }
    }
    return config.baseURL;
}

std::optional<QUrl> Kinloop::qrCodeURL(QRFlow flow, bool png, int size, QRTheme theme)
{
    const std::optional<KinloopConfig> config = Kinloop::config();
    if (!config)
        return std::nullopt;
    // Both values go into one arg call, so a "%2" inside the slug is not mistaken for the flow's
    // place.
    QUrl url = serviceAddress(qrWebBaseURL(*config), QStringLiteral("api/public/qr/%1/%2").arg(config->appSlug, toRaw(flow)));
    QString query = QStringLiteral("format=%1&size=%2").arg(png ? QStringLiteral("png") : QStringLiteral("svg")).arg(size);
    // The automatic theme is expressed by leaving the parameter out, so "auto" never reaches the
    // address.
    if (theme != QRTheme::automatic)
        query += QStringLiteral("&theme=") + toRaw(theme);
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QImage> Kinloop::qrCode(QRFlow flow, int size, QRTheme theme)
{
    const std::optional<QUrl> url = qrCodeURL(flow, true, size, theme);
    // This download calls detail::exchange directly, not through SessionClient, so it has to make
    // the address check itself.
    if (!url || !isSecureServiceAddress(*url))
        return std::nullopt;
    detail::HttpRequest request;
    request.url = *url;
    const detail::HttpAnswer answer = detail::exchange(request);
    if (answer.transportError || answer.status < 200 || answer.status > 299)
        return std::nullopt;
    QImage image;
    // No format is named, so QImage recognises it from the data; a 2xx answer that is not an image
    // ends here.
    if (!image.loadFromData(answer.body))
        return std::nullopt;
    return image;
}

} // namespace fernway
