#pragma once

#include <QByteArray>
#include <QStringList>

namespace sculptory::core {

// Cuts a byte stream (a child process's output) into lines at line feeds. Bytes are split
// before decoding, so a character whose bytes arrive in two reads is decoded whole. A line
// that is not valid UTF-8 becomes the empty string; a carriage return before the line feed
// stays.
class LineAccumulator {
public:
    // Appends `bytes` and returns every line now complete, oldest first.
    QStringList consume(const QByteArray& bytes);
    // The rest as one last line (none when the rest is empty), emptying the buffer.
    QStringList flush();

private:
    QByteArray m_buffer;
};

} // namespace sculptory::core
