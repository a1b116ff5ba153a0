/*
 * Tells painting code whether a rectangle lands on whole device pixels and whether it runs on the
 * GUI thread.
 */
#include "ui/theme/DevicePixels.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace sculptory::ui {

qreal wholePixelScale(const QPainter& painter, const QRectF& rect)
{
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    // Rotation, shear, mirroring and unequal axis scales all give 0.
    if (device.type() > QTransform::TxScale || scale <= 0 || scale != device.m22())
        return 0;
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-6; };
    const QRectF mapped = device.mapRect(rect);
    // At scale 1.25 a width of 4 maps to 5 and passes, while 5 maps to 6.25 and gives 0.
    if (!whole(mapped.left()) || !whole(mapped.top()) || !whole(mapped.width()) || !whole(mapped.height()))
        return 0;
    return scale;
}

bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace sculptory::ui
