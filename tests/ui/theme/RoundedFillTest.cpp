// A rounded fill copied from its kept pixmap must be the very pixels of the rounded rectangle
// filled in place, on every kind of surface, colour and pixel scale; where a copy could not
// match (between device pixels, translucent painting, a clip) it is filled in place.

#include "ui/theme/RoundedFill.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

// A surface with an edge under the shape, so blending over two colours is seen.
QImage surfaceFor(QImage::Format format, qreal ratio)
{
    QImage image(QSize(240, 200) * ratio, format);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 240, 200), QColor(240, 240, 235));
    painter.fillRect(QRect(0, 0, 120, 100), QColor(30, 60, 90));
    return image;
}

struct FillCase {
    const char* what;
    QRect rect;
    double radius;
    QColor color;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    qreal ratio = 1;
    QPointF shift{};
    qreal opacity = 1;
    bool clipped = false;
    bool smooth = false; // item views paint their delegates with smoothing on
};

template <typename Fill>
QImage filled(const FillCase& c, Fill fill)
{
    QImage image = surfaceFor(c.format, c.ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
    painter.translate(c.shift);
    painter.setOpacity(c.opacity);
    if (c.clipped)
        painter.setClipRect(QRectF(c.rect).adjusted(3.5, 2, -5, -2.5));
    painter.setPen(QColor(200, 0, 0));
    painter.setBrush(Qt::green);
    fill(painter);
    // The painter is left as it was.
    EXPECT_EQ(painter.pen().color(), QColor(200, 0, 0));
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
    EXPECT_EQ(painter.testRenderHint(QPainter::SmoothPixmapTransform), c.smooth);
    return image;
}

QImage filledInPlace(const FillCase& c)
{
    return filled(c, [&](QPainter& painter) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.color);
        painter.drawRoundedRect(QRectF(c.rect), c.radius, c.radius);
        painter.restore();
    });
}

QImage filledThroughCopy(const FillCase& c)
{
    return filled(c, [&](QPainter& painter) { fillRoundedRect(painter, c.rect, c.radius, c.color); });
}

TEST(RoundedFill, SamePixelsAsFillingInPlace)
{
    const QRect card(10, 12, 200, 172);
    const QRect thumb(12, 5, 30, 30);
    const QColor inset(232, 230, 226);
    const QColor darkInset(44, 44, 46);
    const QColor veil(28, 28, 30, 140);
    const FillCase cases[] = {
        {"card inset", card, 12, inset},
        {"card inset, dark", card, 12, darkInset},
        {"translucent veil", card, 12, veil},
        {"row thumbnail", thumb, 6, inset},
        {"odd size and radius", QRect(90, 80, 31, 17), 8.5, inset},
        {"opaque surface", card, 12, veil, QImage::Format_RGB32},
        {"twice the pixels", card, 12, inset, QImage::Format_ARGB32_Premultiplied, 2},
        {"twice the pixels, opaque surface", thumb, 6, veil, QImage::Format_RGB32, 2},
        {"moved by whole pixels", thumb, 6, inset, QImage::Format_ARGB32_Premultiplied, 1, QPointF(7, -3)},
        {"smoothing on", card, 12, veil, QImage::Format_RGB32, 1, QPointF(), 1, false, true},
        {"smoothing on, twice the pixels", card, 12, inset, QImage::Format_ARGB32_Premultiplied, 2, QPointF(), 1, false, true},
        // Large shapes are put together from their corners and fills between them:
        {"card, one and a half times the pixels", card, 12, veil, QImage::Format_ARGB32_Premultiplied, 1.5},
        {"round corners a third of the card", QRect(20, 30, 90, 70), 30, veil},
        {"round corners nearly half the card", QRect(20, 30, 70, 66), 32.5, inset},
        {"smallest from corners", QRect(40, 50, 64, 64), 6, veil},
        // Filled in place:
        {"between pixels", thumb, 6, inset, QImage::Format_ARGB32_Premultiplied, 1, QPointF(0, -2.5)},
        {"one and a half times the pixels", thumb, 6, inset, QImage::Format_ARGB32_Premultiplied, 1.5},
        {"translucent painting", card, 12, inset, QImage::Format_ARGB32_Premultiplied, 1, QPointF(), 0.4},
        {"clipped", card, 12, veil, QImage::Format_ARGB32_Premultiplied, 1, QPointF(), 1, true},
    };
    // Every case twice: the first copy may make the kept shape, the second takes it as kept.
    for (int round = 0; round < 2; ++round) {
        for (const FillCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", round " << round);
            const QImage expected = filledInPlace(c);
            ASSERT_NE(expected, surfaceFor(c.format, c.ratio));
            EXPECT_EQ(filledThroughCopy(c), expected);
        }
    }
}

// The sidebar's thumbnails were filled as a rounded path: the same pixels as the rounded
// rectangle.
TEST(RoundedFill, SamePixelsAsTheRoundedPathOfAThumbnail)
{
    for (const qreal ratio : {1.0, 2.0}) {
        QImage path = surfaceFor(QImage::Format_ARGB32_Premultiplied, ratio);
        {
            QPainter painter(&path);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(12, 5, 30, 30), 6, 6);
            painter.fillPath(shape, QColor(232, 230, 226));
        }
        QImage copied = surfaceFor(QImage::Format_ARGB32_Premultiplied, ratio);
        {
            QPainter painter(&copied);
            painter.setRenderHint(QPainter::Antialiasing);
            fillRoundedRect(painter, QRect(12, 5, 30, 30), 6, QColor(232, 230, 226));
        }
        EXPECT_EQ(copied, path) << "ratio " << ratio;
    }
}

} // namespace
} // namespace sculptory::ui
