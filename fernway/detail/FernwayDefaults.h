#pragma once

#include <QString>

#include <optional>

// The SDK's few remembered values (text under a key), in "defaults.json" beside the pending
// crash in the user's data folder ("Fernway"), written atomically.
namespace fernway::detail::FernwayDefaults {

std::optional<QString> text(const char* key);
void setText(const char* key, const QString& value);

} // namespace fernway::detail::FernwayDefaults
