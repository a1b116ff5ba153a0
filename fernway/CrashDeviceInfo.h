#pragma once

#include <QString>

#include <optional>

// This machine's and the host's values sent with a crash report, read anew at every call.
namespace fernway::CrashDeviceInfo {

// The platform name on the wire.
inline constexpr auto kPlatform = "linux";

// The distribution's version as major.minor.patch (VERSION_ID of /etc/os-release, "12" reads
// "12.0.0"); the kernel release's numbers when the distribution gives none.
QString osVersion();
// The machine's model: the firmware's product name, or the device tree's model on boards.
std::optional<QString> deviceModel();
// The host's version (the application's version string), absent when it sets none.
std::optional<QString> appVersion();
// The host's build number, from the application object's "buildNumber" property.
std::optional<QString> buildNumber();

// "12" → "12.0.0", "6.1.0-18-amd64" → "6.1.0": the first three dotted numbers, missing ones 0.
QString threePartVersion(const QString& version);

} // namespace fernway::CrashDeviceInfo
