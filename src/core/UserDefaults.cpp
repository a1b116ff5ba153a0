/*
 * Keeps settings in a map in memory that mirrors one JSON file. Reads copy a value out under the
 * mutex and then check its kind. A change is first converted to the form the file would give back,
 * then applied to the map and written out while the mutex is held; signals follow once it is
 * released. The whole map is rewritten on each effective change, and `reload()` replaces it with
 * the file's content and announces the keys that differ.
 */
#include "core/UserDefaults.h"

#include "core/AtomicFile.h"
#include "core/JsonFields.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

namespace sculptory::core {

namespace {

using json = nlohmann::json;

// Data has no JSON kind of its own; it is kept as {"$data": "<base64>"}.
constexpr const char* kDataTag = "$data";

// Recurses through lists and maps. Integer kinds all become signed 64-bit numbers, and a kind
// without a case of its own is stored as whatever text QVariant makes of it.
json toJsonValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::QByteArray: return json{{kDataTag, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        json list = json::array();
        for (const QVariant& item : value.toList())
            list.push_back(toJsonValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        json map = json::object();
        const QVariantMap items = value.toMap();
        for (auto it = items.begin(); it != items.end(); ++it)
            map[toStd(it.key())] = toJsonValue(it.value());
        return map;
    }
    default: return toStd(value.toString());
    }
}

QVariant fromJsonValue(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Must come before the `is_number()` test, which is also true for integers and would turn
    // every stored integer into a double.
    if (value.is_number_integer())
        return QVariant::fromValue<qlonglong>(value.get<qlonglong>());
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_array()) {
        QVariantList list;
        for (const json& item : value)
            list.append(fromJsonValue(item));
        return list;
    }
    if (value.is_object()) {
        // Only an object whose sole member is the tag with a text value is read as bytes; with a
        // second member, or a tag holding a number, it stays an ordinary map.
        if (value.size() == 1 && value.contains(kDataTag) && value[kDataTag].is_string())
            return QByteArray::fromBase64(QByteArray::fromStdString(value[kDataTag].get<std::string>()));
        QVariantMap map;
        for (const auto& item : value.items())
            map.insert(fromStd(item.key()), fromJsonValue(item.value()));
        return map;
    }
    // JSON null ends up here and becomes an invalid QVariant.
    return {};
}

QVariantMap readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // object. A missing, unreadable or broken file therefore gives an empty store instead of an
    // error.
    const json document = json::parse(file.readAll().toStdString(), nullptr, false);
    if (!document.is_object())
        return {};
    return fromJsonValue(document).toMap();
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    // The instance is never deleted, so the returned reference stays valid even while other static
    // objects are being destroyed at exit.
    static UserDefaults* instance = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/Sculptory");
        return new UserDefaults(folder + QStringLiteral("/defaults.json"));
    }();
    return *instance;
}

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_values(readFile(m_filePath))
{
}

// The round trip reduces the kinds the store can hold: an int 3 becomes a qlonglong 3 and a
// QStringList becomes a QVariantList. The typed reads rely on this, as they test for one kind
// each.
QVariant UserDefaults::normalised(const QVariant& value)
{
    // Store what the file gives back, so that equality tests compare like with like.
    return fromJsonValue(toJsonValue(value));
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

QVariant UserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::Bool ? std::optional(v.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::LongLong ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QVariant v = value(key);
    // JSON written by hand may say 2 where 2.0 is meant, and that parses as an integer.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QByteArray ? std::optional(v.toByteArray()) : std::nullopt;
}

std::optional<QVariantList> UserDefaults::listValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantList ? std::optional(v.toList()) : std::nullopt;
}

std::optional<QVariantMap> UserDefaults::mapValue(const QString& key) const
{
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantMap ? std::optional(v.toMap()) : std::nullopt;
}

bool UserDefaults::boolReading(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong: return v.toLongLong() != 0;
    case QMetaType::Double: return v.toDouble() != 0.0;
    case QMetaType::QString: {
        // Skips one sign and then leading zeros, and judges the first character left. "+007" comes
        // down to "7" and is true, "-0" has nothing left and is false, and "no" stops at "n" and
        // is false.
        const QString text = v.toString().trimmed();
        qsizetype i = 0;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        while (i < text.size() && text[i] == u'0')
            ++i;
        if (i == text.size())
            return false;
        const QChar first = text[i].toLower();
        return first == u'y' || first == u't' || (first >= u'1' && first <= u'9');
    }
    default: return false;
    }
}

std::optional<QString> UserDefaults::stringReading(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    // The shortest form that reads back as the same double, so 0.1 gives "0.1" and not a long run
    // of digits.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return std::nullopt;
    }
}

bool UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid())
        return remove(key);
    const QVariant stored = normalised(value);
    bool written = true;
    QString reason;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_values.constFind(key);
        // The kinds are compared as well because QVariant treats numbers of different kinds as
        // equal: replacing the integer 1 with the double 1.0 must still be stored.
        if (it != m_values.constEnd() && it->typeId() == stored.typeId() && *it == stored)
            return true;
        // The map is updated first because the write serialises the map itself. Holding the mutex
        // across both steps keeps a concurrent change from writing an older state over a newer
        // one.
        m_values.insert(key, stored);
        written = writeLocked(&reason);
    }
    // Emitted after the mutex is released: it is not recursive, so a directly connected slot that
    // reads a setting would otherwise deadlock.
    emit valueChanged(key);
    if (!written)
        reportSaveFailure(key, reason);
    return written;
}

bool UserDefaults::remove(const QString& key)
{
    bool written = true;
    QString reason;
    {
        QMutexLocker lock(&m_mutex);
        // Removing an absent key counts as success, with no write and no signal.
        if (!m_values.remove(key))
            return true;
        written = writeLocked(&reason);
    }
    emit valueChanged(key);
    if (!written)
        reportSaveFailure(key, reason);
    return written;
}

bool UserDefaults::removeAllExcept(const QStringList& keep)
{
    QStringList removed;
    bool written = true;
    QString reason;
    {
        QMutexLocker lock(&m_mutex);
        // `keys()` returns a separate list, so entries can be removed from the map during the
        // loop.
        for (const QString& key : m_values.keys()) {
            if (!keep.contains(key)) {
                m_values.remove(key);
                removed.append(key);
            }
        }
        if (removed.isEmpty())
            return true;
        written = writeLocked(&reason);
    }
    for (const QString& key : removed)
        emit valueChanged(key);
    // The single write covered all the removed keys, so its failure is reported once for each of
    // them, with the same reason.
    if (!written) {
        for (const QString& key : removed)
            reportSaveFailure(key, reason);
    }
    return written;
}

void UserDefaults::reload()
{
    QVariantMap fresh = readFile(m_filePath);
    QStringList changed;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
            if (m_values.value(it.key()) != it.value())
                changed.append(it.key());
        }
        // The first loop finds new and altered keys; this one finds those that have disappeared
        // from the file.
        for (const QString& key : m_values.keys()) {
            if (!fresh.contains(key))
                changed.append(key);
        }
        // The new values are in place before any signal goes out, so a listener reads the fresh
        // state. If the file is gone or broken, the map becomes empty and every key held before is
        // reported as changed.
        m_values = std::move(fresh);
    }
    for (const QString& key : changed)
        emit valueChanged(key);
}

// Call this without holding the mutex, since slots connected to `saveFailed` may read the store.
void UserDefaults::reportSaveFailure(const QString& key, const QString& reason)
{
    qWarning("Sculptory: the setting \"%s\" could not be saved to %s: %s", qPrintable(key), qPrintable(m_filePath),
             qPrintable(reason));
    emit saveFailed(key, reason);
}

// The caller must hold `m_mutex`, because the whole of `m_values` is read here. Locking it again
// inside would deadlock.
bool UserDefaults::writeLocked(QString* error)
{
    const std::string text = toJsonValue(m_values).dump(2);
    return AtomicFile::write(m_filePath, QByteArray::fromStdString(text), error);
}

} // namespace sculptory::core

#include "moc_UserDefaults.cpp"
