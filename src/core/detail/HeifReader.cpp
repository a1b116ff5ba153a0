/*
 * Recognises and decodes HEIF files through two functions looked up by name in a plug-in. A failed
 * lookup is logged and then ends as false or a null image, so callers need no separate error path.
 */
#include "core/detail/HeifReader.h"

#include "core/PluginLibrary.h"

#include <QFile>
#include <QLoggingCategory>

#include <string>

namespace sculptory::core::detail {

namespace {

Q_LOGGING_CATEGORY(heifLog, "sculptory.heif")

template <typename Entry>
Entry entry(const char* symbol)
{
    std::string why;
    const auto found = pluginFunction<Entry>(SCULPTORY_HEIF_PLUGIN, symbol, &why);
    if (!found)
        qCWarning(heifLog, "HEIF photos cannot be read: %s", why.c_str());
    return found;
}

} // namespace

bool isHeif(QByteArrayView head)
{
    // Every HEIF file is an ISO media file, which opens with its file-type box.
    if (head.size() < 12 || head.sliced(4, 4) != QByteArrayView("ftyp"))
        return false;
    const auto check = entry<IsHeifEntry>(kIsHeifSymbol);
    return check && check(head.data(), int(head.size()));
}

QImage readHeif(const QString& path)
{
    QImage image;
    // The entry returns nothing and fills `image` through the pointer; without the entry, `image`
    // stays null.
    if (const auto read = entry<ReadHeifEntry>(kReadHeifSymbol))
        read(QFile::encodeName(path).constData(), &image);
    return image;
}

} // namespace sculptory::core::detail
