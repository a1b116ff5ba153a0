#pragma once

#include "generation/DraftRecord.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

// Reading drafts.json: a JSON array of draft records (see DraftRecord::fromJson).
namespace sculptory::generation::detail {

// The drafts of the text, in its order; none when the text is not such a list (not JSON, not
// an array, a record without one of its keys or with one of the wrong type, a date in another
// form). The list as the application writes it is read directly (scanDraftList); any other
// text by way of a JSON document, so every text reads as readDraftListThroughDocument reads it.
std::optional<QList<DraftRecord>> readDraftList(QByteArrayView json);

// The same through a JSON document of the whole text.
std::optional<QList<DraftRecord>> readDraftListThroughDocument(QByteArrayView json);

// The drafts of a list in the plain form: an array of objects holding the nine keys once each,
// with strings free of escapes, the two flags and the array of flags, between any JSON spacing.
// None for any other text, valid or not: that is for the JSON document to judge.
std::optional<QList<DraftRecord>> scanDraftList(QByteArrayView json);

} // namespace sculptory::generation::detail
