#pragma once

#include <QString>

#include <cstdint>

namespace sculptory::storage {

// Whether a catalogue row's weights are installed in the workspace.
class ModelInstallState {
public:
    enum class Kind {
        downloading,  // an install task runs; `percent` (0 to 1) and `detail` of its last report
        installed,    // `sizeBytes` on disk; 0 for Photo Scan and until the next re-read
        failed,       // the last install ended with an error; `failureText` says which
        unknown,      // no workspace, its drive is missing, or Photo Scan cannot run here
        notInstalled, // the marker is missing, the install was cancelled, or the row was deleted
    };

    static ModelInstallState downloading(double percent, QString detail);
    static ModelInstallState installed(std::int64_t sizeBytes);
    static ModelInstallState failed(QString text);
    static ModelInstallState unknown() { return ModelInstallState(Kind::unknown); }
    static ModelInstallState notInstalled() { return ModelInstallState(Kind::notInstalled); }

    Kind kind() const { return m_kind; }
    bool isDownloading() const { return m_kind == Kind::downloading; }
    double percent() const { return m_percent; }
    const QString& detail() const { return m_text; }
    const QString& failureText() const { return m_text; }
    std::int64_t sizeBytes() const { return m_sizeBytes; }

    friend bool operator==(const ModelInstallState&, const ModelInstallState&) = default;

private:
    explicit ModelInstallState(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    double m_percent = 0;
    QString m_text;
    std::int64_t m_sizeBytes = 0;
};

} // namespace sculptory::storage
