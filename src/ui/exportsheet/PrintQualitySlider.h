#pragma once

#include "core/PreferenceEnums.h"

#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace sculptory::ui {

// Where the stops of the print-detail track lie for a given width.
struct PrintSliderGeometry {
    double width = 0;
    double thumb = 26;
    int count = 3;

    double usable() const { return std::max(width - thumb, 1.0); }
    double stopX(int index) const;
    // The stop nearest to `x` (halves round away from zero), clamped to the tiers.
    int stopAt(double x) const;
};

// The three-stop print-detail control: a pill track with a round thumb and the tier names
// under it. Drag the thumb, click the track or a name, use the arrow keys, or the
// accessibility actions (increase, decrease, set the value): to assistive technology it is
// one slider named "Print detail" whose value is the tier's title.
// The tier lives with the caller: `qualityPicked` asks for a new one, `setQuality` shows it.
class PrintQualitySlider : public QWidget {
    Q_OBJECT

public:
    explicit PrintQualitySlider(QWidget* parent = nullptr, double trackHeight = 30, double thumb = 26);

    core::PrintQuality quality() const { return m_quality; }
    void setQuality(core::PrintQuality quality);
    const std::vector<core::PrintQuality>& tiers() const { return m_tiers; }
    bool isDragging() const { return m_dragging; }
    PrintSliderGeometry geometry() const;
    // Where a tier's name sits, for clicks.
    QRectF nameRect(int index) const;
    double trackHeight() const { return m_trackHeight; }

    // The accessibility actions: one tier up or down (written even when unchanged).
    void increment();
    void decrement();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void qualityPicked(core::PrintQuality quality);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int index() const;
    void dragTo(double x);
    void setDragging(bool dragging);

    std::vector<core::PrintQuality> m_tiers{core::PrintQuality::standard, core::PrintQuality::high,
                                            core::PrintQuality::ultra};
    core::PrintQuality m_quality = core::PrintQuality::standard;
    double m_trackHeight;
    double m_thumb;
    bool m_dragging = false;
    bool m_pressOnTrack = false;
    double m_thumbX = -1; // animated centre; below 0 until first laid out
    QVariantAnimation* m_move = nullptr;
};

} // namespace sculptory::ui
