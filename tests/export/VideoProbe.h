/*
 * Runs ffprobe twice on one movie or GIF and collects the answers in a plain struct for tests to
 * compare. The first run returns JSON about the first video stream and its container; the second
 * lists frame times, of which the last is kept. A failed first run or unusable JSON returns early
 * with ok still false, so a test has to check ok before it reads the other fields.
 */
#pragma once

// What ffprobe, an outside reader, says about a movie or GIF the exporter wrote.

#include "ExternalTools.h"

#include <nlohmann/json.hpp>

#include <QString>

namespace sculptory::testing {

struct VideoProbe {
    bool ok = false;
    QString codec;
    QString pixelFormat;
    QString container;
    QString brand;           // the file's major brand: "isom" for an MP4, "qt  " for a QuickTime movie
    int width = 0;
    int height = 0;
    int frames = 0;          // counted by decoding
    double duration = 0;     // of the container
    double lastFrameTime = 0;
    QString output;          // ffprobe's own words when it failed
};

inline VideoProbe probeVideo(const QString& path)
{
    VideoProbe probe;
    const ToolRun run = runTool(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                 QStringLiteral("stream=codec_name,pix_fmt,width,height,nb_read_frames:format=format_name,duration:format_tags=major_brand"),
                                 QStringLiteral("-of"), QStringLiteral("json"), path});
    probe.output = run.output;
    if (!run.started || run.exitCode != 0)
        return probe;
    // With exceptions switched off by the last argument, broken JSON comes back as a discarded
    // value, which is_object() then rejects.
    const auto json = nlohmann::json::parse(run.output.toStdString(), nullptr, false);
    // A file without a video stream yields an empty array, so this check also protects the [0]
    // below.
    if (!json.is_object() || !json.contains("streams") || json["streams"].empty())
        return probe;
    const auto& stream = json["streams"][0];
    probe.codec = QString::fromStdString(stream.value("codec_name", ""));
    probe.pixelFormat = QString::fromStdString(stream.value("pix_fmt", ""));
    probe.width = stream.value("width", 0);
    probe.height = stream.value("height", 0);
    // ffprobe writes this count and the duration as JSON strings but width and height as numbers,
    // hence the detour through text. Text that is no number, such as "N/A", converts to 0.
    probe.frames = QString::fromStdString(stream.value("nb_read_frames", "0")).toInt();
    probe.container = QString::fromStdString(json["format"].value("format_name", ""));
    probe.duration = QString::fromStdString(json["format"].value("duration", "0")).toDouble();
    if (json["format"].contains("tags") && json["format"]["tags"].is_object())
        probe.brand = QString::fromStdString(json["format"]["tags"].value("major_brand", ""));

    // The presentation time of the last frame.
    const ToolRun times = runTool(QStringLiteral("ffprobe"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                   QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time"),
                                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    // One line per frame. Empty parts are skipped because the output ends in a newline, which
    // would otherwise make the last entry blank.
    const QStringList lines = times.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        probe.lastFrameTime = lines.last().trimmed().toDouble();
    probe.ok = true;
    return probe;
}

} // namespace sculptory::testing
