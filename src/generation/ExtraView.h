#pragma once

#include "generation/QueuedRequest.h"

#include <QString>
#include <QUuid>

namespace sculptory::generation {

// One extra view of the object beside the main photo.
struct ExtraView {
    QUuid id = QUuid::createUuid(); // new for every view made, also from the same file
    QString path;                   // the file it was read from
    SharedImage image;              // at most 2048 pixels on its longer side; never null
    SharedImage prepared;           // its cut-out; null when not cut out

    friend bool operator==(const ExtraView&, const ExtraView&) = default;
};

} // namespace sculptory::generation
