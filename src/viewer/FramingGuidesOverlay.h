#pragma once

#include <QWidget>

namespace sculptory::viewer {

// Outlines the part of the viewport a still or video of `aspect` (width / height) shows, with
// rule-of-thirds lines inside. Lies over the viewport and lets every pointer event through.
class FramingGuidesOverlay : public QWidget {
    Q_OBJECT

public:
    explicit FramingGuidesOverlay(QWidget* parent = nullptr);

    double aspect() const { return m_aspect; }
    void setAspect(double aspect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_aspect = 0;
};

} // namespace sculptory::viewer
