#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

namespace sculptory::core {

// The date form of the application's own JSON files: UTC with whole seconds and a trailing
// Z, "2026-03-04T05:06:07Z". A fraction of a second is dropped on the way out.
QString formatIsoDateTime(const QDateTime& dateTime);

// Whether a fraction of a second after the seconds ("05:06:07.250Z") is read or refused.
// Records written by other tools may carry one; where it is `dropped`, such a date reads as
// its whole second.
enum class SecondFraction { refused, dropped };

// Reads the internet date-time form with whole seconds, "Z" or a "+hh:mm"/"-hh:mm" offset,
// as UTC. One line break after the zone is tolerated, as it always has been. Anything else
// (no zone, a fraction unless `dropped`, a date alone) gives no value.
std::optional<QDateTime> parseIsoDateTime(const QString& text, SecondFraction fraction = SecondFraction::refused);
// The same, read from UTF-8 text.
std::optional<QDateTime> parseIsoDateTimeUtf8(std::string_view text, SecondFraction fraction = SecondFraction::refused);

} // namespace sculptory::core
