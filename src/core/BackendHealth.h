#pragma once

#include <QString>

namespace sculptory::core {

// What a backend reports about its readiness, with one line of text for the user.
struct BackendHealth {
    enum class State { ready, degraded, unavailable };

    State state = State::unavailable;
    QString message;

    friend bool operator==(const BackendHealth&, const BackendHealth&) = default;
};

} // namespace sculptory::core
