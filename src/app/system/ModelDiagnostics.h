#pragma once

// The diagnostics summary and the logs place of the running application, read from its model.

#include "app/system/Diagnostics.h"
#include "app/system/FileReveal.h"

namespace sculptory::app {

class AppModel;

ApplicationFacts applicationFacts(const AppModel& model);

// Diagnostics::summary of the model and this computer, now.
QString diagnosticsSummary(const AppModel& model);

// Where "show logs" takes the user now (see logsLocation).
LogsLocation currentLogsLocation(const AppModel& model);

} // namespace sculptory::app
