#pragma once

#include <QByteArray>
#include <QStringList>

namespace sculptory::core {

// Cuts a byte stream (a child process's output) into lines at line feeds. Bytes are split
// before decoding, so a character whose bytes arrive in two reads is decoded whole. Bytes
// that are not UTF-8 are decoded lossily (as U+FFFD), never dropped with their line; a
// carriage return before the line feed stays.
//
// Only the bytes that arrived since the last call are searched for a line feed, and a line
// longer than kMaxLineBytes keeps only its last kMaxLineBytes (a traceback puts its cause
// at the end), so a process that writes without line feeds costs neither time nor memory.
class LineAccumulator {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    // Appends `bytes` and returns every line now complete, oldest first.
    QStringList consume(const QByteArray& bytes);
    // The rest as one last line (none when the rest is empty), emptying the buffer.
    QStringList flush();

private:
    QByteArray m_buffer;
};

} // namespace sculptory::core
