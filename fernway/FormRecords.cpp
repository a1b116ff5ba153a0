/*
 * Reads the pieces shared by the published forms out of a parent RecordReader. Nested objects get
 * a reader of their own, whose outcome is combined with the caller's, so a bad nested value fails
 * the form as a whole.
 */
#include "FormRecords.h"

#include "detail/RecordReader.h"

namespace fernway::detail {

std::optional<FormSuccess> readSuccess(RecordReader& parent, QString* reason)
{
    RecordReader success(parent.required("success"), reason);
    FormSuccess result{success.text("title"), success.text("body"), success.optionalText("ctaLabel"),
                       success.optionalText("ctaUrl")};
    if (!success.ok() || !parent.ok())
        return std::nullopt;
    return result;
}

// An empty result means only that the form has no hero. A bad one still returns a record and is
// reported through `ok`, which is combined with its old value so that an earlier failure survives.
std::optional<FormHero> readHero(RecordReader& parent, QString* reason, bool& ok)
{
    const nlohmann::json* value = parent.present("hero");
    if (!value)
        return std::nullopt;
    RecordReader hero(*value, reason);
    FormHero result{hero.optionalText("accentColor")};
    ok = ok && hero.ok();
    return result;
}

std::optional<FormToggle> readToggle(RecordReader& parent, const char* key, QString* reason, bool& ok,
                                     const char* placeholderKey)
{
    const nlohmann::json* value = parent.present(key);
    if (!value)
        return std::nullopt;
    RecordReader toggle(*value, reason);
    FormToggle result{toggle.boolean("enabled"), toggle.optionalText(placeholderKey), toggle.optionalBoolean("required")};
    ok = ok && toggle.ok();
    return result;
}

std::optional<QString> readColorScheme(RecordReader& parent)
{
    return parent.optionalText("colorScheme");
}

// Lets the template in the header query a reader whose class is only declared there.
bool recordOk(const RecordReader& parent)
{
    return parent.ok();
}

std::optional<QList<CustomField>> readFields(RecordReader& parent, QString* reason, bool& ok)
{
    const nlohmann::json* items = parent.list("fields", false);
    if (!items)
        return std::nullopt;
    QList<CustomField> fields;
    // Reading goes on after a bad item, but `ok` stays false. An empty list gives an empty QList,
    // distinct from an absent one.
    for (const nlohmann::json& item : *items) {
        RecordReader field(item, reason);
        fields << CustomField{field.text("id"),
                              field.text("label"),
                              field.text("type"),
                              field.optionalText("placeholder"),
                              field.optionalTextList("options"),
                              field.optionalBoolean("required")};
        ok = ok && field.ok();
    }
    return fields;
}

} // namespace fernway::detail
