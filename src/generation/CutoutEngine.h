#pragma once

#include "core/Result.h"
#include "storage/CancelToken.h"

#include <QImage>
#include <QString>

namespace sculptory::generation {

// Whether a cutout engine can be used now, and if not, why.
class CutoutAvailability {
public:
    static CutoutAvailability available() { return CutoutAvailability(); }
    static CutoutAvailability unavailable(QString reason) { return CutoutAvailability(std::move(reason)); }

    bool isAvailable() const { return !m_unavailable; }
    const QString& reason() const { return m_reason; } // empty when available

    friend bool operator==(const CutoutAvailability&, const CutoutAvailability&) = default;

private:
    CutoutAvailability() = default;
    explicit CutoutAvailability(QString reason) : m_unavailable(true), m_reason(std::move(reason)) {}

    bool m_unavailable = false;
    QString m_reason;
};

// Background removal: an engine turns a photo into the same photo with everything but the
// subject transparent. The rest of the application knows engines only through this.
class CutoutEngine {
public:
    virtual ~CutoutEngine() = default;

    virtual QString id() const = 0;          // stable identifier
    virtual QString displayName() const = 0; // shown to the user
    virtual CutoutAvailability availability() const = 0;

    // An image of the input's pixel size in which the subject keeps the input's pixels and
    // the background is transparent, or the error to show. Takes seconds on large photos:
    // call it off the GUI thread. Engines keep no state between calls, so calls may overlap.
    // The token is polled between steps; a cancelled call returns an error nobody shows.
    virtual core::Result<QImage> cutout(const QImage& image, const storage::CancelToken& cancel = {}) const = 0;
};

} // namespace sculptory::generation
