#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

// QR codes that the service renders for the application's hosted pages, addressed on the
// service's web host.
namespace fernway {

namespace Kinloop {

enum class QRFlow { cancel, waitlist, feedback, report, contact, onboarding, wishlist, link };
enum class QRTheme { automatic, light, dark }; // "auto", "light", "dark"

QString toRaw(QRFlow flow);
std::optional<QRFlow> qrFlowFromRaw(const QString& text);
QString toRaw(QRTheme theme);
std::optional<QRTheme> qrThemeFromRaw(const QString& text);

// <web base>/api/public/qr/<appSlug>/<flow>?format=png|svg&size=N[&theme=light|dark];
// nothing before the SDK is configured.
std::optional<QUrl> qrCodeURL(QRFlow flow, bool png, int size, QRTheme theme);

// The PNG downloaded from qrCodeURL; nothing on any failure. Blocks its thread.
std::optional<QImage> qrCode(QRFlow flow, int size, QRTheme theme);

} // namespace Kinloop

// The service's web base for a configuration: webBaseURL when set, else the API address
// with its API host label ("api.", "sdk." or "backend.") taken off.
QUrl qrWebBaseURL(const struct KinloopConfig& config);

} // namespace fernway
