/*
 * Turns the facts of a failed download or install into the texts a user reads: a title, an
 * explanation and a suggested fix. The functions hold no changing state and take no action, so the
 * caller decides which failure occurred and passes in the address, path or sizes. Two local
 * helpers shorten addresses to file names and byte counts to decimal units before they go into the
 * sentence. Arguments are pasted into fixed wording, so their grammar and punctuation matter.
 */
#include "storage/DownloadErrors.h"

#include <algorithm>

namespace sculptory::storage::DownloadErrors {

using core::AppError;

namespace {

// Makes no promise of resuming; connectionLost and stalled carry their own text for that.
const QString kRetryFix = QStringLiteral("Check your connection and try again.");

// Names a download by its file so that messages stay short; the full address is in the log.
QString shortName(const QUrl& url)
{
    // Empty when the address ends in a slash or has no path; the display form used instead leaves
    // out any password.
    const QString name = url.fileName();
    return name.isEmpty() ? url.toDisplayString() : name;
}

// Decimal units with a unit that keeps small sizes meaningful ("12 MB", not "0.0 GB").
QString formatBytes(qint64 bytes)
{
    // Negative counts are shown as zero, which the last line then lifts to "1 KB". For example,
    // 1,234,567,890 gives "1.2 GB" and 12,400,000 gives "12 MB".
    const double value = double(std::max<qint64>(bytes, 0));
    if (value >= 1e9)
        return QString::number(value / 1e9, 'f', 1) + QStringLiteral(" GB");
    if (value >= 1e6)
        return QString::number(value / 1e6, 'f', 0) + QStringLiteral(" MB");
    return QString::number(std::max(value / 1e3, 1.0), 'f', 0) + QStringLiteral(" KB");
}

} // namespace

AppError cancelled()
{
    // The fix is left empty, as a requested stop leaves nothing to correct.
    return AppError(QStringLiteral("Download cancelled"), QStringLiteral("The download was stopped."), {});
}

AppError badURL(const QString& address)
{
    // ArchiveInstaller::perform also returns this for an empty parts list, with an empty address
    // between the quotes.
    return AppError(QStringLiteral("Couldn\u2019t start the download"),
                    QStringLiteral("\u201C") + address + QStringLiteral("\u201D is not a valid download address."),
                    QStringLiteral("Check the download addresses in the settings."));
}

AppError badServerResponse(const QUrl& url, int httpStatus)
{
    // Zero or a negative status means there is no code to show.
    const QString status = httpStatus > 0 ? QStringLiteral("status %1").arg(httpStatus)
                                          : QStringLiteral("an unexpected response");
    return AppError(QStringLiteral("Download failed"),
                    QStringLiteral("The server answered with ") + status + QStringLiteral(" for ")
                        + shortName(url) + QLatin1Char('.'),
                    kRetryFix);
}

AppError connectionLost(const QUrl& url)
{
    // The fix promises a resumed download, so this suits failures that leave the partial file in
    // place.
    return AppError(QStringLiteral("Download interrupted"),
                    QStringLiteral("The network connection was lost while downloading ") + shortName(url)
                        + QLatin1Char('.'),
                    QStringLiteral("Try again; the download continues where it stopped."));
}

AppError sizeMismatch(const QUrl& url, qint64 expected, qint64 actual)
{
    // Exact byte counts, because formatBytes would show 1,000,000,000 and 1,000,000,001 both as
    // "1.0 GB".
    return AppError(QStringLiteral("Download failed"),
                    QStringLiteral("The server sent %1 bytes for %2, which should hold %3 bytes.")
                        .arg(actual)
                        .arg(shortName(url))
                        .arg(expected),
                    QStringLiteral("Try again later; the file on the server may be changing."));
}

AppError transport(const QUrl& url, const QString& detail)
{
    // The full stop is added here, so `detail` should come without one.
    return AppError(QStringLiteral("Download failed"),
                    QStringLiteral("Couldn\u2019t download ") + shortName(url) + QStringLiteral(": ") + detail
                        + QLatin1Char('.'),
                    kRetryFix);
}

AppError redirectLoop(const QUrl& url)
{
    return AppError(QStringLiteral("Download failed"),
                    QStringLiteral("The server kept redirecting the download of ") + shortName(url)
                        + QStringLiteral(" without ever sending it (a redirect loop)."),
                    QStringLiteral("Check the download addresses in the settings, or try again later."));
}

AppError redirectRefused(const QUrl& url, const QUrl& target)
{
    QString where = target.host();
    // QUrl::port() is -1 when the address names no port, and then the host stands alone.
    if (target.port() > 0)
        where += QLatin1Char(':') + QString::number(target.port());
    return AppError(QStringLiteral("Download failed"),
                    QStringLiteral("The server redirected the download of ") + shortName(url) + QStringLiteral(" to ")
                        + where + QStringLiteral(", which refused the connection."),
                    QStringLiteral("Check the download addresses in the settings, or try again later."));
}

AppError stalled(const QUrl& url, qint64 bytesPerSecondFloor)
{
    // Three significant digits keep small floors readable: 1500 gives "1.5" and 20000 gives "20".
    return AppError(QStringLiteral("Download stalled"),
                    QStringLiteral("The download of ") + shortName(url)
                        + QStringLiteral(" slowed to less than %1 KB per second.").arg(bytesPerSecondFloor / 1000.0, 0, 'g', 3),
                    QStringLiteral("Try again; the download continues where it stopped."));
}

AppError noSpace(const QString& path)
{
    return AppError(QStringLiteral("Not enough space"),
                    QStringLiteral("The drive holding \u201C") + path + QStringLiteral("\u201D is full."),
                    QStringLiteral("Free up space on that drive, then try again."));
}

AppError notEnoughSpace(const QString& path, qint64 neededBytes, qint64 freeBytes)
{
    // ArchiveInstaller counts the bytes still to fetch plus the unpacking room: a
    // 1,000,000,000-byte archive with nothing on disk needs 3,016,777,216, shown as "3.0 GB".
    return AppError(QStringLiteral("Not enough space"),
                    QStringLiteral("The download needs about ") + formatBytes(neededBytes)
                        + QStringLiteral(" free on the drive holding \u201C") + path + QStringLiteral("\u201D and there is ")
                        + formatBytes(freeBytes) + QLatin1Char('.'),
                    QStringLiteral("Free up space on that drive, then try again."));
}

AppError fileError(const QString& action, const QString& path, const QString& detail)
{
    // `action` follows "Couldn't", so it must be a bare verb, and `detail` must lack its full
    // stop, as in perform's "move" and "rename failed".
    return AppError(QStringLiteral("Couldn\u2019t save the download"),
                    QStringLiteral("Couldn\u2019t ") + action + QStringLiteral(" \u201C") + path
                        + QStringLiteral("\u201D: ") + detail + QLatin1Char('.'),
                    QStringLiteral("Make sure the workspace drive is connected and has free space, then try again."));
}

AppError folderNotCreated(const QString& path)
{
    return AppError(QStringLiteral("Couldn\u2019t save the download"),
                    QStringLiteral("Couldn\u2019t create the folder \u201C") + path + QStringLiteral("\u201D."),
                    QStringLiteral("Make sure the workspace drive is connected and writable, then try again."));
}

AppError unpackedTooLarge(qint64 limitBytes)
{
    // Goes through extractFailed to share its title and fix. A limit of 1,016,777,216 bytes, the
    // cap for a 500,000,000-byte archive, reads "1.0 GB".
    return extractFailed(QStringLiteral("The archive unpacks to more than ") + formatBytes(limitBytes)
                         + QStringLiteral(", far more than its published size; it is not installed."));
}

AppError extractFailed(const QString& explanation)
{
    // Unlike `detail` elsewhere, `explanation` is used as it stands, so callers pass a whole
    // sentence with its full stop.
    return AppError(QStringLiteral("Couldn\u2019t extract the download"), explanation,
                    QStringLiteral("Make sure the workspace drive has a few GB free and try again."));
}

} // namespace sculptory::storage::DownloadErrors
