// The history file as the library reads it at every start: the direct reading of the plain
// form must give exactly what the reading through a document gives, for any bytes, read whole
// or from a file a piece at a time.

#include "core/GenerationJobList.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sculptory::core;
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const SecondFraction fraction : {SecondFraction::refused, SecondFraction::dropped}) {
        const auto direct = readGenerationJobList(text, fraction);
        const auto document = readGenerationJobListThroughDocument(text, fraction);
        if (direct.has_value() != document.has_value())
            std::abort();
        if (direct && (direct->jobs != document->jobs || direct->partial != document->partial))
            std::abort();

        QBuffer file;
        file.setData(text.toByteArray());
        file.open(QIODevice::ReadOnly);
        const auto inPieces = readGenerationJobList(file, fraction, qsizetype(1 + size % 61));
        if (inPieces.has_value() != document.has_value())
            std::abort();
        if (inPieces && (inPieces->jobs != document->jobs || inPieces->partial != document->partial))
            std::abort();
    }
    return 0;
}
