#pragma once

// The fixed gallery of results that shows what the engines make before any is installed: a
// source photograph beside one turn of the model an engine built from it.

#include <QString>

#include <optional>
#include <vector>

namespace sculptory::ui::showcase {

// What the full captions of the showcase end with, after the example's caption.
inline const QString kShowcaseCaptionEnding = QStringLiteral(". A sample sculpture, drawn on this computer.");

struct ShowcaseExample {
    // Short lower-case name; forms the names of the example's pictures.
    QString key;
    // What the example shows, in a few words.
    QString caption;
    // Pictures in one turn of the model; always above zero.
    int frameCount = 72;
    // The generator that produced the example; none belongs to no model.
    std::optional<QString> modelID;

    const QString& id() const { return key; }
    bool operator==(const ShowcaseExample&) const = default;

    // "showcase_<key>_<NN>" for frame `frame`, taken modulo the frame count, so the turn
    // loops: frame 72 of 72 is frame 00 again.
    QString frameName(int frame) const;
    // "showcase_<key>_src", the source photograph.
    QString sourceName() const;

    // The 16 examples, in the order the welcome showcase shows them.
    static const std::vector<ShowcaseExample>& gallery();
    // Every gallery example of the model `modelID` (exact, case-sensitive), in gallery order.
    static std::vector<ShowcaseExample> examples(const QString& modelID);
};

} // namespace sculptory::ui::showcase
