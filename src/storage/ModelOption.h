#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sculptory::storage {

// One run option of a generator (a quality level, a texture switch, a vertex budget): its
// choices, which of them a computer of a given memory size may use, and the default there.
// Memory sizes are this computer's physical memory in whole gigabytes.
struct ModelOption {
    struct Choice {
        QString value; // stored, and handed to the engine as text even when it reads as a number
        QString label;
        std::optional<QString> caption;
        QString icon;
        std::optional<int> minMemoryGB; // none: offered at any size

        friend bool operator==(const Choice&, const Choice&) = default;
    };

    QString id;
    QString label;
    QList<Choice> choices;
    QString defaultValue;
    std::optional<QString> highMemoryDefaultValue;
    std::optional<int> highMemoryThresholdGB;

    // The choices offered at `memoryGB`, in order (a choice without a minimum needs 0 GB).
    QList<Choice> choicesForMemoryGB(int memoryGB) const;
    // The high-memory default when the size reaches its threshold and that choice is
    // offered there; otherwise `defaultValue`, offered or not.
    QString effectiveDefault(int memoryGB) const;
    // The label of the first choice with `value`; else the first choice's label; else `value`.
    QString labelForValue(const QString& value) const;

    friend bool operator==(const ModelOption&, const ModelOption&) = default;
};

} // namespace sculptory::storage
