#pragma once

#include "core/GenerationJob.h"

#include <QFrame>
#include <QImage>
#include <QStringList>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace sculptory::ui {

class SegmentedControl;

// The photos a finished job was made from, in a popup: the main photo as supplied
// ("Original") or cleaned, and the extra views view_01.png … view_08.png, with a strip of
// thumbnails. Images are read once, off the GUI thread, at most 1024 pixels on a side.
class SourceImagePopover : public QFrame {
    Q_OBJECT

public:
    explicit SourceImagePopover(core::GenerationJob job, QWidget* parent = nullptr);

    // The extra views that exist, numbered 1 to 8 (gaps allowed).
    static QStringList viewPaths(const core::GenerationJob& job);

    bool isLoaded() const { return m_loaded; }
    int pick() const { return m_pick; }
    int selected() const { return m_selected; }
    std::optional<QImage> currentImage() const;
    int viewCount() const { return int(m_views.size()); }
    SegmentedControl* picker() const { return m_picker; }
    QLabel* header() const { return m_header; }
    QList<QAbstractButton*> thumbnails() const { return m_thumbs; }

signals:
    void loaded();

private:
    struct Loaded {
        std::optional<QImage> original;
        std::optional<QImage> prepared;
        std::vector<QImage> views;
    };
    void adopt(const Loaded& images);
    void select(int index);
    void refresh();

    core::GenerationJob m_job;
    int m_pick = 0;
    int m_selected = 0;
    bool m_loaded = false;
    std::optional<QImage> m_original;
    std::optional<QImage> m_prepared;
    std::vector<QImage> m_views;
    SegmentedControl* m_picker = nullptr;
    QLabel* m_header = nullptr;
    QWidget* m_box = nullptr;
    QWidget* m_strip = nullptr;
    QList<QAbstractButton*> m_thumbs;
};

} // namespace sculptory::ui
