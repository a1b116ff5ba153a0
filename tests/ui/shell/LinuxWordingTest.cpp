// No text a person reads names the Mac: every string literal of the programs (the
// application, the feedback SDK, the thumbnailer and the previewer with its page) and the
// launcher entries are searched for the platform's words. Identifiers that only look like
// them are not string literals (the "apple-vision" id is lower case and stays).

#include <QDirIterator>
#include "support/TestPaths.h"
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct Literal {
    int line = 0;
    QString text;
};

// The string literals of C++ or JavaScript source, comments skipped: "…", raw R"x(…)x",
// and in JavaScript also '…' and `…`. Character literals of C++ are skipped.
QList<Literal> literals(const QString& source, bool javaScript)
{
    QList<Literal> found;
    const qsizetype n = source.size();
    const auto lineAt = [&](qsizetype at) { return int(QStringView(source).left(at).count(u'\n')) + 1; };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        if (source.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = source.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            continue;
        }
        if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (!javaScript && c == u'R' && source.mid(i, 2) == QLatin1String("R\"")
            && (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == u'_'))) {
            const qsizetype open = source.indexOf(u'(', i + 2);
            const QString delimiter = source.mid(i + 2, open - i - 2);
            const qsizetype close = source.indexOf(u')' + delimiter + u'"', open);
            if (open < 0 || close < 0)
                break;
            found.append({lineAt(i), source.mid(open + 1, close - open - 1)});
            i = close + delimiter.size() + 2;
            continue;
        }
        if (!javaScript && c == u'\'' && i > 0 && i + 1 < n && source[i - 1].isDigit() && source[i + 1].isLetterOrNumber()) {
            ++i; // a digit separator (604'800), not a character
            continue;
        }
        const bool quote = c == u'"' || (javaScript && (c == u'\'' || c == u'`'));
        if (quote || c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && source[j] != c)
                j += source[j] == u'\\' ? 2 : 1;
            if (quote)
                found.append({lineAt(i), source.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        ++i;
    }
    return found;
}

// The Mac's words from the wording table of the architecture, and the platform's other names
// for things that are different on Linux.
const QRegularExpression kMacWords(QStringLiteral(
    "\\bMac\\b|\\bmacOS\\b|\\bFinder\\b|\\biPhone\\b|\\biPad\\b|\\bApple\\b|System Settings|System Preferences|"
    "QuickTime|Object Capture|\\bMetal\\b|\\bMLX\\b|\\bMPS\\b|[\u2318\u2325\u2303]"));

// Where a literal may name the Mac: a crash report's platform, shown as the service sent it.
const QStringList kAllowed{QStringLiteral("fernway/forms/FormStores.cpp: macOS")};

} // namespace

TEST(LinuxWording, NoTextNamesTheMac)
{
    QStringList offending;
    int files = 0;
    for (const char* folder : {"src", "fernway", "thumbnailer", "previewer"}) {
        const QString root = sculptory::testing::sourcePath() + QLatin1Char('/') + QLatin1String(folder);
        QDirIterator it(root, {"*.cpp", "*.h", "*.js", "*.html"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/node_modules/")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QString relative = path.mid(sculptory::testing::sourcePath().size() + 1);
            const QString source = QString::fromUtf8(file.readAll());
            // A page's text is what it shows; its scripts' texts are their literals.
            const QList<Literal> texts = path.endsWith(QLatin1String(".html"))
                                             ? QList<Literal>{{1, source}}
                                             : literals(source, path.endsWith(QLatin1String(".js")));
            for (const Literal& literal : texts) {
                const QRegularExpressionMatch match = kMacWords.match(literal.text);
                if (match.hasMatch() && !kAllowed.contains(relative + QStringLiteral(": ") + literal.text))
                    offending << QStringLiteral("%1:%2: \"%3\"").arg(relative).arg(literal.line).arg(literal.text.left(120));
            }
        }
    }
    for (const char* entry : {"data/sculptory.desktop", "previewer/sculptory-preview.desktop"}) {
        QFile file(sculptory::testing::sourcePath() + QLatin1Char('/') + QLatin1String(entry));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << entry;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (kMacWords.match(lines[i]).hasMatch())
                offending << QStringLiteral("%1:%2: %3").arg(QLatin1String(entry)).arg(i + 1).arg(lines[i]);
    }
    EXPECT_GT(files, 100) << "the sources were not found";
    EXPECT_TRUE(offending.isEmpty()) << offending.join(u'\n').toStdString();
}

TEST(LinuxWording, TheLiteralReaderSkipsCommentsAndCharacters)
{
    const QList<Literal> cpp = literals(QStringLiteral("// \"Mac\"\nf(\"one\", '\"', R\"x(two \"2\")x\"); /* \"no\" */ \"thr\\\"ee\""),
                                        false);
    QStringList texts;
    for (const Literal& literal : cpp)
        texts << literal.text;
    EXPECT_EQ(texts, QStringList({"one", "two \"2\"", "thr\\\"ee"}));
    EXPECT_EQ(literals(QStringLiteral("x = 604'800; y = \"after\";"), false).size(), 1) << "a digit separator";
    EXPECT_EQ(literals(QStringLiteral("a(u':'); b(\"after\");"), false).size(), 1) << "a prefixed character";
    EXPECT_EQ(cpp.first().line, 2);
    const QList<Literal> js = literals(QStringLiteral("a = 'x'; b = `y ${z}`; // 'Mac'\n"), true);
    ASSERT_EQ(js.size(), 2);
    EXPECT_EQ(js[1].text, "y ${z}");
}
