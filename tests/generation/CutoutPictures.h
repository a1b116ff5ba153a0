#pragma once

// Synthetic photos with a known subject for the cutout tests and benchmark.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace sculptory::testing {

struct SubjectPicture {
    QImage photo; // opaque
    QImage truth; // Grayscale8: 255 on the subject, 0 elsewhere
};

enum class Backdrop { plain, textured };

inline void paintBackdrop(QPainter& painter, QSize size, Backdrop backdrop)
{
    if (backdrop == Backdrop::plain) {
        painter.fillRect(QRect(QPoint(), size), QColor(236, 234, 228));
        return;
    }
    // A wooden-table look: stripes of close browns with fine noise.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); y += 6) {
        const int shade = 150 + int(random.bounded(30));
        painter.fillRect(0, y, size.width(), 6, QColor(shade, shade * 3 / 4, shade / 2));
    }
    for (int i = 0; i < size.width() * size.height() / 40; ++i) {
        const int grey = int(random.bounded(60));
        painter.fillRect(int(random.bounded(size.width())), int(random.bounded(size.height())), 2, 2,
                         QColor(110 + grey, 80 + grey, 40 + grey / 2));
    }
}

// Shapes are painted into the photo (shaded like a rendered model) and into the truth mask.
// `holeRadius` > 0 leaves a small hole of the backdrop's colour in the first subject.
inline SubjectPicture subjectPicture(QSize size, Backdrop backdrop, const QList<QRectF>& discs, double holeRadius = 0)
{
    SubjectPicture picture{QImage(size, QImage::Format_RGB32), QImage(size, QImage::Format_Grayscale8)};
    picture.truth.fill(0);
    QPainter photo(&picture.photo);
    QPainter truth(&picture.truth);
    photo.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(photo, size, backdrop);
    for (const QRectF& disc : discs) {
        QRadialGradient shading(disc.center() - QPointF(disc.width() / 5, disc.height() / 5), disc.width() * 0.7);
        shading.setColorAt(0, QColor(90, 160, 255));
        shading.setColorAt(1, QColor(20, 50, 140));
        photo.setPen(Qt::NoPen);
        photo.setBrush(shading);
        photo.drawEllipse(disc);
        truth.setPen(Qt::NoPen);
        truth.setBrush(Qt::white);
        truth.drawEllipse(disc);
    }
    if (holeRadius > 0 && !discs.isEmpty()) {
        photo.setBrush(QColor(236, 234, 228));
        photo.drawEllipse(discs.first().center(), holeRadius, holeRadius);
    }
    return picture;
}

// Intersection over union of the truth and the cutout's alpha at or above one half.
inline double maskIoU(const QImage& cutout, const QImage& truth)
{
    const QImage alpha = cutout.convertToFormat(QImage::Format_Alpha8);
    long long both = 0;
    long long either = 0;
    for (int y = 0; y < truth.height(); ++y) {
        const uchar* t = truth.constScanLine(y);
        const uchar* a = alpha.constScanLine(y);
        for (int x = 0; x < truth.width(); ++x) {
            const bool inTruth = t[x] >= 128;
            const bool inCutout = a[x] >= 128;
            both += inTruth && inCutout;
            either += inTruth || inCutout;
        }
    }
    return either == 0 ? 1.0 : double(both) / double(either);
}

} // namespace sculptory::testing
