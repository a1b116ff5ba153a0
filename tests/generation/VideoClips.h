#pragma once

// Video clips for the tests, made with the ffmpeg command-line tool (scripts/setup installs it).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace sculptory::testing {

// Runs ffmpeg quietly with `arguments` (the output file last); true when it wrote the file.
inline bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0
        && QFile::exists(arguments.last());
}

// An H.264 clip of ffmpeg's test pattern. `filter` is an optional video filter chain.
inline bool makeTestPatternClip(const QString& path, double seconds, const QString& size = QStringLiteral("320x240"),
                                int rate = 10, const QString& filter = {})
{
    QStringList arguments{"-f", "lavfi", "-i",
                          QStringLiteral("testsrc=size=%1:rate=%2").arg(size).arg(rate), "-t", QString::number(seconds)};
    if (!filter.isEmpty())
        arguments << "-vf" << filter;
    arguments << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << "-g" << "25" << path;
    return runFfmpeg(arguments);
}

// `source` copied to `path` with a display rotation of 90 degrees recorded in its track.
inline bool makeRotatedCopy(const QString& source, const QString& path)
{
    return runFfmpeg({"-i", source, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
}

// An MP4 holding one AAC audio track and nothing else.
inline bool makeAudioOnlyClip(const QString& path)
{
    return runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", path});
}

// An MP4 whose video track is there but lasts zero seconds: a one-frame clip whose movie,
// track, media and sample durations are all set to 0.
inline bool makeZeroLengthClip(const QString& path)
{
    if (!makeTestPatternClip(path, 0.1, QStringLiteral("160x120"), 10))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const auto read32 = [&](qsizetype at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16)
             | (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    const auto zero32 = [&](qsizetype at) { bytes.replace(at, 4, QByteArray(4, '\0')); };
    // Version-0 boxes only, as ffmpeg writes them for short clips.
    const auto walk = [&](auto&& self, qsizetype offset, qsizetype end) -> void {
        while (offset + 8 <= end) {
            const qsizetype size = read32(offset);
            if (size < 8)
                return;
            const QByteArray type = bytes.mid(offset + 4, 4);
            if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "edts")
                self(self, offset + 8, offset + size);
            else if (type == "mvhd" || type == "mdhd")
                zero32(offset + 24);
            else if (type == "tkhd")
                zero32(offset + 28);
            else if (type == "elst")
                for (std::uint32_t i = 0; i < read32(offset + 12); ++i)
                    zero32(offset + 16 + 12 * i);
            else if (type == "stts")
                for (std::uint32_t i = 0; i < read32(offset + 12); ++i)
                    zero32(offset + 20 + 8 * i);
            offset += size;
        }
    };
    walk(walk, 0, bytes.size());
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace sculptory::testing
