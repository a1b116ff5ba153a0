/*
 * Filters an option's choices by memory size and picks its default and display label from them.
 */
#include "storage/ModelOption.h"

namespace sculptory::storage {

QList<ModelOption::Choice> ModelOption::choicesForMemoryGB(int memoryGB) const
{
    QList<Choice> offered;
    for (const Choice& choice : choices) {
        if (choice.minMemoryGB.value_or(0) <= memoryGB)
            offered << choice;
    }
    return offered;
}

QString ModelOption::effectiveDefault(int memoryGB) const
{
    // Needs both high-memory fields. With a threshold of 32 and a choice that needs 64, a 48 GB
    // computer passes this test but not the loop, and gets `defaultValue`.
    if (highMemoryDefaultValue && highMemoryThresholdGB && memoryGB >= *highMemoryThresholdGB) {
        for (const Choice& choice : choicesForMemoryGB(memoryGB)) {
            if (choice.value == *highMemoryDefaultValue)
                return *highMemoryDefaultValue;
        }
    }
    return defaultValue;
}

QString ModelOption::labelForValue(const QString& value) const
{
    for (const Choice& choice : choices) {
        if (choice.value == value)
            return choice.label;
    }
    return choices.isEmpty() ? value : choices.first().label;
}

} // namespace sculptory::storage
