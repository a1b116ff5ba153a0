#pragma once

// Sessions over synthetic photos and the pointer moves a person makes on the cutout views.

#include "generation/CutoutReviewSession.h"
#include "support/ViewTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sculptory::testing {

// A photo of two discs on a striped backdrop, and a cutout that keeps the first disc only.
struct CutoutScene {
    QImage photo;
    QImage cutout;
};

inline CutoutScene cutoutScene(QSize size = {400, 300})
{
    CutoutScene scene{QImage(size, QImage::Format_RGB32), QImage()};
    QPainter painter(&scene.photo);
    for (int y = 0; y < size.height(); y += 10)
        painter.fillRect(0, y, size.width(), 10, (y / 10) % 2 ? QColor(214, 196, 160) : QColor(200, 180, 146));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 90, 200));
    painter.drawEllipse(QRectF(size.width() * 0.15, size.height() * 0.25, size.width() * 0.3, size.width() * 0.3));
    painter.setBrush(QColor(200, 50, 40));
    painter.drawEllipse(QRectF(size.width() * 0.6, size.height() * 0.3, size.width() * 0.25, size.width() * 0.25));
    painter.end();
    scene.cutout = QImage(size, QImage::Format_ARGB32_Premultiplied);
    scene.cutout.fill(Qt::transparent);
    QPainter cut(&scene.cutout);
    cut.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(QRectF(size.width() * 0.15, size.height() * 0.25, size.width() * 0.3, size.width() * 0.3));
    cut.setClipPath(disc);
    cut.drawImage(0, 0, scene.photo);
    return scene;
}

inline std::shared_ptr<generation::CutoutReviewSession> sceneSession(QSize size = {400, 300})
{
    const CutoutScene scene = cutoutScene(size);
    return generation::CutoutReviewSession::make(scene.photo, scene.cutout);
}

inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag through `points`: a press at the first, moves through the others, a release at the last.
inline void drag(QWidget* widget, const QList<QPointF>& points)
{
    sendMouse(widget, QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
    for (qsizetype i = 1; i < points.size(); ++i)
        sendMouse(widget, QEvent::MouseMove, points[i], Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
    QApplication::processEvents();
}

inline void waitForSelection(generation::CutoutReviewSession& session)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session.isFindingObjects(); }, 20000));
}

} // namespace sculptory::testing
