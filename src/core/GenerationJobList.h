#pragma once

#include "core/GenerationJob.h"
#include "core/IsoDateTime.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

class QIODevice;

namespace sculptory::core {

// The job records of a JSON array, in its order. `partial` tells that at least one element
// did not decode (a bad date, a missing key, not an object) and was left out.
struct GenerationJobList {
    QList<GenerationJob> jobs;
    bool partial = false;
};

// Reads a JSON array of job records; no value when the text is not JSON or not an array.
// Each element decodes as GenerationJob::fromJson(element, fraction) decodes it.
//
// The history is read at every start and holds thousands of records, so the plain form the
// application writes is read straight from the bytes, without a document in between. Text
// that form does not cover with certainty (an escape in a string, a repeated key, a number of
// more than 18 digits, anything that is not JSON) is read through a document instead, to
// the same result.
std::optional<GenerationJobList> readGenerationJobList(QByteArrayView json,
                                                      SecondFraction fraction = SecondFraction::refused);

// The same reading of the text `device` holds from where it stands, taken `pieceBytes` at a
// time instead of whole: a long history's text is half a megabyte that a start would
// otherwise take fresh from the system, page by page, only to read it once. Text the direct
// reading does not cover is read again from the same place, whole, through a document; the
// device must be able to go back to it.
std::optional<GenerationJobList> readGenerationJobList(QIODevice& device, SecondFraction fraction = SecondFraction::refused,
                                                      qsizetype pieceBytes = 64 * 1024);

// The same reading through a document, whatever the text: what the direct reading above
// must always agree with (the fuzz target compares the two).
std::optional<GenerationJobList> readGenerationJobListThroughDocument(QByteArrayView json,
                                                                     SecondFraction fraction = SecondFraction::refused);

} // namespace sculptory::core
