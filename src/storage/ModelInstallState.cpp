/*
 * Builds install states, each setting its kind and just the fields that go with it: percent and
 * text while downloading, size once installed, text on failure. Numbers are stored as given,
 * without range checks.
 */
#include "storage/ModelInstallState.h"

namespace sculptory::storage {

ModelInstallState ModelInstallState::downloading(double percent, QString detail)
{
    ModelInstallState state(Kind::downloading);
    state.m_percent = percent;
    state.m_text = std::move(detail);
    return state;
}

ModelInstallState ModelInstallState::installed(std::int64_t sizeBytes)
{
    ModelInstallState state(Kind::installed);
    state.m_sizeBytes = sizeBytes;
    return state;
}

ModelInstallState ModelInstallState::failed(QString text)
{
    ModelInstallState state(Kind::failed);
    state.m_text = std::move(text);
    return state;
}

} // namespace sculptory::storage
