#pragma once

#include "ui/theme/Theme.h"

#include <QWidget>

class QScrollArea;

namespace sculptory::ui {

// Fades the top and bottom `height` pixels of a scroll area's content into the colour behind
// it: a band over each edge of the viewport that lets clicks through. It follows the
// viewport's geometry and the appearance; the scroll area owns it.
class ScrollEdgeFade : public QWidget {
    Q_OBJECT

public:
    ScrollEdgeFade(QScrollArea* area, int height, ThemeColor background = ThemeColor::panel);

    int fadeHeight() const { return m_height; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QScrollArea* m_area;
    int m_height;
    ThemeColor m_background;
};

} // namespace sculptory::ui
