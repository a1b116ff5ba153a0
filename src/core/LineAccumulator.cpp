#include "core/LineAccumulator.h"

#include <QStringDecoder>

namespace sculptory::core {

namespace {

QString decodedOrEmpty(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QStringList LineAccumulator::consume(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype feed = m_buffer.indexOf('\n'); feed >= 0; feed = m_buffer.indexOf('\n', start)) {
        lines.append(decodedOrEmpty(QByteArrayView(m_buffer).sliced(start, feed - start)));
        start = feed + 1;
    }
    m_buffer.remove(0, start);
    return lines;
}

QStringList LineAccumulator::flush()
{
    if (m_buffer.isEmpty())
        return {};
    const QString line = decodedOrEmpty(m_buffer);
    m_buffer.clear();
    return line.isEmpty() ? QStringList() : QStringList{line};
}

} // namespace sculptory::core
