// An engine's standard output as the engine runner takes it: cut into lines as they arrive
// (in two pieces, to cross a line at any byte), each line read as a progress event.

#include "core/GenerationProgressEvent.h"
#include "core/LineAccumulator.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sculptory::core;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.isEmpty() ? 0 : std::uint8_t(bytes.front()) % bytes.size();
    LineAccumulator lines;
    QStringList all = lines.consume(bytes.left(cut));
    all += lines.consume(bytes.mid(cut));
    all += lines.flush();
    for (const QString& line : all)
        if (const auto event = GenerationProgressEvent::fromJsonLine(line))
            (void)event->jsonLine();
    return 0;
}
