#include "core/LineAccumulator.h"

namespace sculptory::core {

namespace {

// The end of a line, cut to kMaxLineBytes, decoded lossily.
QString decodedLine(QByteArrayView bytes)
{
    if (bytes.size() > LineAccumulator::kMaxLineBytes)
        bytes = bytes.last(LineAccumulator::kMaxLineBytes);
    return QString::fromUtf8(bytes);
}

} // namespace

QStringList LineAccumulator::consume(const QByteArray& bytes)
{
    QStringList lines;
    // The buffer never holds a line feed between calls: only the new bytes are searched.
    QByteArrayView rest(bytes);
    for (qsizetype feed = rest.indexOf('\n'); feed >= 0; feed = rest.indexOf('\n')) {
        const QByteArrayView tail = rest.first(feed);
        if (m_buffer.isEmpty()) {
            lines.append(decodedLine(tail));
        } else {
            m_buffer.append(tail);
            lines.append(decodedLine(m_buffer));
            m_buffer.clear();
        }
        rest = rest.sliced(feed + 1);
    }
    m_buffer.append(rest);
    // An unfinished line keeps its end only; a little more than the cap, so that a
    // character cut at the cap is still decoded whole once the line ends.
    if (m_buffer.size() > 2 * kMaxLineBytes)
        m_buffer.remove(0, m_buffer.size() - kMaxLineBytes - 4);
    return lines;
}

QStringList LineAccumulator::flush()
{
    if (m_buffer.isEmpty())
        return {};
    const QString line = decodedLine(m_buffer);
    m_buffer.clear();
    return line.isEmpty() ? QStringList() : QStringList{line};
}

} // namespace sculptory::core
