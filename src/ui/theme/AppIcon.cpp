#include "ui/theme/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace sculptory::ui {

QIcon applicationIcon()
{
    // Drawn here rather than through an icon-engine plug-in, so the icon needs nothing at run
    // time beyond the library the program links.
    QSvgRenderer renderer(QStringLiteral(":/sculptory/icons/sculptory.svg"));
    if (!renderer.isValid())
        return {};
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 96, 128, 192, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sculptory::ui
