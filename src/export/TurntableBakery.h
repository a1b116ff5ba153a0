#pragma once

#include <QString>

#include <mutex>

namespace sculptory::exporting {

// Bakes the small orbiting frames a library card shows while the pointer rests on it, and
// stores them in the job folder as "preview_orbit4_00.png", "preview_orbit4_01.png", ….
// One bake runs at a time; others wait their turn.
class TurntableBakery {
public:
    static constexpr int kFrameSize = 448;

    static TurntableBakery& shared();

    // Renders `frames` turntable frames of the model and writes them into `folder`, then
    // removes the frame sets of earlier versions. False (and nothing written or removed)
    // when fewer than two frames could be drawn; true otherwise, even when a file could not
    // be written. Blocks: call it from a worker thread.
    bool bake(const QString& modelPath, const QString& folder, int frames);

    // The file name of frame `index`.
    static QString frameFileName(int index);

private:
    std::mutex m_mutex;
};

} // namespace sculptory::exporting
