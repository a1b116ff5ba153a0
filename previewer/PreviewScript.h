#pragma once

#include <QByteArray>
#include <QString>

namespace sculptory::preview {

// The one statement the preview program runs in the page once it has loaded:
// window.loadSculptory("<the file as Base64>", "<extension>"); with both arguments written
// as JSON string literals, so any character of the extension arrives unchanged.
QString loadStatement(const QByteArray& fileBytes, const QString& extension);

// The file's extension as the page is told it: lower case, without the dot, empty when the
// name has none.
QString pageExtension(const QString& path);

// JavaScript string literal of `text` in double quotes (JSON string encoding).
QString javaScriptString(const QString& text);

} // namespace sculptory::preview
