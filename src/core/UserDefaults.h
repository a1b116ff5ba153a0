#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace sculptory::core {

// The user's defaults: a typed key-value store over one JSON file. Values keep their kind
// (Boolean, integer, double, text, data, list, map) because several readers treat a key
// differently by the kind it holds. Every change is written to disk at once, atomically.
//
// One shared instance per process (`standard()`); tests make their own over a temporary
// file. Safe to use from several threads; `valueChanged` is emitted on the thread that
// made the change.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // The process-wide store over "$XDG_CONFIG_HOME/Sculptory/defaults.json".
    static UserDefaults& standard();

    // A store over `filePath`; the file is read now and need not exist.
    explicit UserDefaults(QString filePath, QObject* parent = nullptr);

    const QString& filePath() const { return m_filePath; }

    bool contains(const QString& key) const;
    QStringList keys() const;

    // The stored value, or an invalid QVariant when the key is absent. Integers come back
    // as qlonglong, doubles as double, data as QByteArray, lists as QVariantList and maps
    // as QVariantMap.
    QVariant value(const QString& key) const;

    // Typed reads: a value only when the key holds that kind (no conversion between kinds,
    // except that an integer is read as a double).
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QVariantList> listValue(const QString& key) const;
    std::optional<QVariantMap> mapValue(const QString& key) const;

    // The lenient readings that several readers of one key share. A Boolean reads as itself,
    // a number as true when it is not zero, a text as true when it starts (after white space
    // and a sign) with "y", "t" or a digit other than 0 ("YES", "true", "1"); anything else,
    // and an absent key, as false.
    bool boolReading(const QString& key) const;
    // A text, or the text of a stored number ("3", "0.5"); nothing for any other kind.
    std::optional<QString> stringReading(const QString& key) const;

    // Stores `value` (an invalid QVariant removes the key). Nothing is written and nothing
    // is emitted when the stored value is already equal. Returns false when the file could
    // not be written (the failure is logged and `saveFailed` emitted); the value is then
    // still held in memory for this session and the file keeps what it held before.
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);

    // Removes every key not in `keep`, with one write.
    bool removeAllExcept(const QStringList& keep);

    // Re-reads the file (another instance over the same file may have written it).
    void reload();

signals:
    void valueChanged(const QString& key);
    // A change to `key` could not be written to the file; `reason` is the system's account.
    // Emitted on the thread that made the change, after `valueChanged`.
    void saveFailed(const QString& key, const QString& reason);

private:
    bool writeLocked(QString* error);
    void reportSaveFailure(const QString& key, const QString& reason);
    static QVariant normalised(const QVariant& value);

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
};

} // namespace sculptory::core
