/*
 * Turns a model file's bytes and name into the script text that the preview page runs:
 * loadStatement encodes the bytes as Base64 and passes both arguments through javaScriptString.
 */
#include "PreviewScript.h"

#include <QFileInfo>

namespace sculptory::preview {

QString javaScriptString(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': literal += QLatin1String("\\\""); break;
        case '\\': literal += QLatin1String("\\\\"); break;
        case '\b': literal += QLatin1String("\\b"); break;
        case '\f': literal += QLatin1String("\\f"); break;
        case '\n': literal += QLatin1String("\\n"); break;
        case '\r': literal += QLatin1String("\\r"); break;
        case '\t': literal += QLatin1String("\\t"); break;
        // Line and paragraph separators end a line in older JavaScript string literals.
        case 0x2028: literal += QLatin1String("\\u2028"); break;
        case 0x2029: literal += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

QString pageExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 marks a hidden file, not an extension: ".obj" gives an empty string,
    // "a.tar.GLB" gives "glb".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

QString loadStatement(const QByteArray& fileBytes, const QString& extension)
{
    // Both arguments go in with one arg call, so a "%1" inside the extension is not taken for a
    // placeholder.
    return QStringLiteral("window.loadSculptory(%1, %2);")
        .arg(javaScriptString(QString::fromLatin1(fileBytes.toBase64())), javaScriptString(extension));
}

} // namespace sculptory::preview
