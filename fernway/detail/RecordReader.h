#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace fernway::detail {

// Reads the keys of one record, noting the first that is missing or of the wrong kind.
class RecordReader {
public:
    // The reason may be null when only ok() matters; otherwise it is written on failure and left
    // alone on success.
    RecordReader(const nlohmann::json& object, QString* reason)
        : m_object(object)
        , m_reason(reason)
    {
        if (!object.is_object())
            fail("the record is not an object");
    }

    bool ok() const { return m_ok; }

    // Unlike optionalText, this fails on an absent key or a null as well as on another kind of
    // value.
    QString text(const char* key)
    {
        const auto it = m_object.is_object() ? m_object.find(key) : m_object.end();
        if (m_object.is_object() && it != m_object.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
        fail(key);
        return {};
    }

    bool boolean(const char* key)
    {
        const auto it = m_object.is_object() ? m_object.find(key) : m_object.end();
        if (m_object.is_object() && it != m_object.end() && it->is_boolean())
            return it->get<bool>();
        fail(key);
        return false;
    }

    std::optional<QString> optionalText(const char* key)
    {
        // Absent or null gives nothing and leaves ok() as it was; a value of another kind also
        // gives nothing but fails the record.
        const nlohmann::json* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string()) {
            fail(key);
            return std::nullopt;
        }
        return QString::fromStdString(value->get<std::string>());
    }

    std::optional<bool> optionalBoolean(const char* key)
    {
        const nlohmann::json* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean()) {
            fail(key);
            return std::nullopt;
        }
        return value->get<bool>();
    }

    // A present list of texts, nothing when the key is absent.
    std::optional<QStringList> optionalTextList(const char* key)
    {
        const nlohmann::json* value = present(key);
        if (!value)
            return std::nullopt;
        QStringList texts;
        if (value->is_array()) {
            for (const auto& item : *value) {
                // One item of another kind rejects the whole list, including the texts already
                // gathered.
                if (!item.is_string()) {
                    fail(key);
                    return std::nullopt;
                }
                texts << QString::fromStdString(item.get<std::string>());
            }
            return texts;
        }
        fail(key);
        return std::nullopt;
    }

    // A present list's items (an empty list when the key is absent and not required).
    const nlohmann::json* list(const char* key, bool isRequired)
    {
        // A null result can mean an absent key or a failure; only ok() tells them apart.
        const nlohmann::json* value = present(key);
        if (!value) {
            if (isRequired)
                fail(key);
            return nullptr;
        }
        if (!value->is_array()) {
            fail(key);
            return nullptr;
        }
        return value;
    }

    // A present, non-null key's value, or null.
    const nlohmann::json* present(const char* key) const
    {
        if (!m_object.is_object())
            return nullptr;
        const auto it = m_object.find(key);
        return it == m_object.end() || it->is_null() ? nullptr : &*it;
    }

    const nlohmann::json& required(const char* key)
    {
        // Static, so that the reference handed back after a failure stays valid.
        static const nlohmann::json kNull;
        if (const nlohmann::json* value = present(key))
            return *value;
        fail(key);
        return kNull;
    }

    void fail(const char* key)
    {
        // m_ok is still true only at the first failure, which keeps later ones from overwriting
        // its reason.
        if (m_ok && m_reason)
            *m_reason = QStringLiteral("The data couldn’t be read because “%1” is missing or not of the right kind.")
                            .arg(QLatin1String(key));
        m_ok = false;
    }

private:
    // A reference, not a copy: the object must outlive this reader and the pointers that present
    // and list return.
    const nlohmann::json& m_object;
    QString* m_reason;
    bool m_ok = true;
};

} // namespace fernway::detail
