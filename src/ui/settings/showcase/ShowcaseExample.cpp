/*
 * Holds a fixed list of showcase examples and builds the picture names that belong to them. Names
 * are derived from an example's key, so a key has to be unique in the list and stay the same for
 * pictures stored under it to be found again.
 */
#include "ui/settings/showcase/ShowcaseExample.h"

#include <algorithm>

namespace sculptory::ui::showcase {

namespace {

// Captions are read as UTF-8 and may hold any character; keys and model names are read as Latin-1.
ShowcaseExample example(const char* key, const char* caption, const char* modelID)
{
    return {QString::fromLatin1(key), QString::fromUtf8(caption), 72, QString::fromLatin1(modelID)};
}

} // namespace

QString ShowcaseExample::frameName(int frame) const
{
    // C++ remainders keep the sign of the left side, so the count is added before a second
    // remainder: frame -1 of 72 gives 71, and frame 75 gives 3. Raising the count to at least 1
    // avoids dividing by zero.
    const int count = std::max(1, frameCount);
    const int wrapped = ((frame % count) + count) % count;
    return QStringLiteral("showcase_%1_%2").arg(key).arg(wrapped, 2, 10, QLatin1Char('0'));
}

QString ShowcaseExample::sourceName() const
{
    return QStringLiteral("showcase_%1_src").arg(key);
}

const std::vector<ShowcaseExample>& ShowcaseExample::gallery()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<ShowcaseExample> list{
        example("moai", "Moai statue", "microsoft-trellis2-4b"),
        example("figurine", "Character figurine", "microsoft-trellis2-4b"),
        example("balloondog", "Balloon dog", "microsoft-trellis2-4b"),
        example("nefertiti", "Nefertiti bust", "microsoft-trellis2-4b"),
        example("terracotta", "Terracotta sculpture", "microsoft-trellis2-4b"),
        example("marble", "Marble figure", "microsoft-trellis2-4b"),
        example("photoscan", "Standing stone, scanned from photos of the real one", "apple-object-capture"),
        example("sam3d", "Carved stone bust from one photo", "meta-sam-3d-objects"),
        example("sf3d", "Bronze figure, a fast textured draft", "stability-sf3d"),
        example("triposg", "Egyptian statue, sharp geometry and texture", "vast-triposg"),
        example("spar3d", "Character from one photo, textured with an editable point cloud", "stability-spar3d"),
        example("step1x", "Moai statue, sharp printable geometry from one photo", "stepfun-step1x-3d"),
        example("triposr", "Ancient jug, a fast draft from one photo", "stability-triposr"),
        example("pixal3d", "Sculpted figure, fine geometry from one photo", "tencentarc-pixal3d"),
        example("jug", "Painted ceramic jug, full color from one photo", "microsoft-trellis2-4b"),
        example("hi3dgen", "Stone gargoyle, crisp edges and relief from one photo", "stable-x-hi3dgen"),
    };
    return list;
}

std::vector<ShowcaseExample> ShowcaseExample::examples(const QString& modelID)
{
    // Returns copies. A model may own several examples: "microsoft-trellis2-4b" gets seven, with
    // the jug last; an unknown model gets an empty list.
    std::vector<ShowcaseExample> matching;
    for (const ShowcaseExample& candidate : gallery())
        if (candidate.modelID && *candidate.modelID == modelID)
            matching.push_back(candidate);
    return matching;
}

} // namespace sculptory::ui::showcase
