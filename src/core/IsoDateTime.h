#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace sculptory::core {

// The date form of the application's own JSON files: UTC with whole seconds and a trailing
// Z, "2026-03-04T05:06:07Z". A fraction of a second is dropped on the way out.
QString formatIsoDateTime(const QDateTime& dateTime);

// Reads the internet date-time form with whole seconds, "Z" or a "+hh:mm"/"-hh:mm" offset.
// Anything else (no zone, a fraction, a date alone) gives no value.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

} // namespace sculptory::core
