#pragma once

#include <QMutex>
#include <QString>

#include <optional>

namespace sculptory::core {

// Where exports go, as the user's preferences set it: ask for a place every time, or use a
// chosen folder when it is usable, else the default exports folder. One per process. Only
// the preferences object writes it (on the GUI thread, when it is made and after each change
// of the two preferences); the export manager reads it, from any thread.
class ExportDestination {
public:
    static ExportDestination& shared();

    bool askWhereToSave() const;
    void setAskWhereToSave(bool ask);

    // An absolute folder path; none until something sets it.
    std::optional<QString> customDirectory() const;
    void setCustomDirectory(std::optional<QString> directory);

private:
    mutable QMutex m_mutex;
    bool m_askWhereToSave = false;
    std::optional<QString> m_customDirectory;
};

} // namespace sculptory::core
