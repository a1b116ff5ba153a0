/*
 * Fills each service left unset with a default and returns the completed copy, leaving the
 * original as it was.
 */
#include "ui/inspector/InspectorServices.h"

#include "app/AppModel.h"
#include "app/system/FileReveal.h"
#include "core/UserDefaults.h"
#include "mesh/RetopoActivity.h"

#include <QDBusConnection>

namespace sculptory::ui {

InspectorServices InspectorServices::resolved(app::AppModel& model) const
{
    InspectorServices services = *this;
    if (!services.defaults)
        services.defaults = &core::UserDefaults::standard();
    if (!services.reveal) {
        // Created on first need, then shared and never deleted, so the pointer stays valid in all
        // copies.
        static auto* desktop = new app::DesktopFileReveal(QDBusConnection::sessionBus());
        services.reveal = desktop;
    }
    if (!services.retopo)
        services.retopo = &model.retopoActivity();
    if (!services.retopoUnavailable) {
        // Comes after the retopo default, because the closure keeps this pointer.
        mesh::RetopoActivity* retopo = services.retopo;
        services.retopoUnavailable = [retopo] { return mesh::Retopologizer::unavailableReason(retopo->tools()); };
    }
    return services;
}

} // namespace sculptory::ui
