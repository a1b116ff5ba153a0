#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// Pieces the published forms share. Each is read from the service's JSON with the same
// rules: keys named after the fields, optional keys may be missing or null, a missing or
// mistyped required key fails the whole form, unknown keys are ignored.
namespace fernway {

// The confirmation shown after a successful submission, with an optional follow-up link.
struct FormSuccess {
    QString title, body;
    std::optional<QString> ctaLabel, ctaUrl;
};

// Holds the form's accent colour as hexadecimal text.
struct FormHero {
    std::optional<QString> accentColor;
};

// A built-in input that the service switches on or off (e-mail, name, message, rating).
struct FormToggle {
    bool enabled = false;
    std::optional<QString> placeholder; // for the rating: its prompt
    std::optional<bool> required;
};

// A custom input. "boolean" is an on/off switch sent as "true" or "false", "select" a choice
// among `options`; any other type is a text input.
struct CustomField {
    QString id, label, type;
    std::optional<QString> placeholder;
    std::optional<QStringList> options;
    std::optional<bool> required;
};

// Custom fields' values as sent: a field's id → its value.
using FieldValues = QMap<QString, QString>;

namespace detail {
class RecordReader;
std::optional<FormSuccess> readSuccess(RecordReader& parent, QString* reason);
std::optional<FormHero> readHero(RecordReader& parent, QString* reason, bool& ok);
// `placeholderKey` is "placeholder" for inputs and "prompt" for the rating.
std::optional<FormToggle> readToggle(RecordReader& parent, const char* key, QString* reason, bool& ok,
                                     const char* placeholderKey = "placeholder");
std::optional<QList<CustomField>> readFields(RecordReader& parent, QString* reason, bool& ok);
std::optional<QString> readColorScheme(RecordReader& parent);
bool recordOk(const RecordReader& parent);

// What every published form ends with: its success card, colour scheme and accent. False
// when any of it, or anything read before (`ok`), was missing or of the wrong kind.
template <typename Config>
bool readSharedTail(RecordReader& config, Config& result, QString* reason, bool ok)
{
    std::optional<FormSuccess> success = readSuccess(config, reason);
    if (!success)
        return false;
    result.success = std::move(*success);
    result.colorScheme = readColorScheme(config);
    result.hero = readHero(config, reason, ok);
    return ok && recordOk(config);
}
} // namespace detail

} // namespace fernway
