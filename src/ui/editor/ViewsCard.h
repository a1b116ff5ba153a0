#pragma once

#include "ui/theme/SmallViews.h"

#include <QAbstractButton>
#include <QImage>
#include <QUuid>

#include <optional>

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui::editor {

// One square thumbnail of the views card: the prepared image on a checkerboard when there is
// one, else the photo, filling 44 × 44 points; its outline says whether it is the one shown
// and whether it has a cutout.
class ViewThumbnail : public QAbstractButton {
    Q_OBJECT

public:
    enum class Outline { accentThick, accent, hairline };

    ViewThumbnail(const QImage& photo, const QImage& prepared, Outline outline, bool isMain, QWidget* parent = nullptr);
    Outline outline() const { return m_outline; }
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage m_photo;
    QImage m_prepared;
    Outline m_outline;
    bool m_isMain;
    bool m_hovering = false;
};

// The card under the canvas while the input has added views: "Views" with Add and Cut out
// all, the strip of thumbnails (the main photo first), and a note. Made afresh from the
// generator's state whenever it changes.
class ViewsCard : public CardFrame {
    Q_OBJECT

public:
    ViewsCard(app::AppModel& model, bool photoScan, QWidget* parent = nullptr);
};

// "Viewing an added photo" with Set as main photo (not for Photo Scan) and Back to main photo.
class InspectingRow : public QWidget {
    Q_OBJECT

public:
    InspectingRow(app::AppModel& model, const QUuid& viewID, bool photoScan, QWidget* parent = nullptr);
};

} // namespace sculptory::ui::editor
