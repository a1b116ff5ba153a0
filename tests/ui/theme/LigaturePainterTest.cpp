// Icons drawn from ligatures shaped once must be the very pixels drawText gives for the same
// word, in whatever rectangle, size, scale and thread they are painted.

#include "ui/theme/Icons.h"
#include "ui/theme/LigaturePainter.h"
#include "ui/theme/Theme.h"

#include "ThemeTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace sculptory::ui {
namespace {

struct LigatureCase {
    const char* symbol;
    int pixelSize;
    QRectF rect;
};

// Glyphs up to 64 device pixels come from the glyph cache, larger ones are filled as paths;
// rectangles wider, taller, smaller than the line (drawText clips then) and off the pixel grid.
const std::vector<LigatureCase>& ligatureCases()
{
    static const std::vector<LigatureCase> cases{
        {"cube", 24, QRectF(6, 6, 24, 24)},
        {"checkmark", 12, QRectF(3, 5, 12, 12)},
        {"clock", 15, QRectF(4, 3, 31, 20)},
        {"xmark.circle.fill", 15, QRectF(2.3, 4.6, 27.5, 25.25)},
        {"chevron.up.chevron.down", 13, QRectF(1, 2, 13, 9)},
        {"arkit", 17, QRectF(0.5, 0.5, 40, 18)},
        {"arkit", 17, QRectF(2, 2, 17, 17)}, // its ink is a pixel wider than its advance
        {"arrow.trianglehead.2.clockwise.rotate.90", 24, QRectF(5, 2, 33, 29)},
        {"magnifyingglass", 48, QRectF(3, 1, 53, 49)},
        {"photo.badge.plus", 72, QRectF(1.75, 2, 75, 72)},
        {"externaldrive", 72, QRectF(0, 3, 72, 60)},
    };
    return cases;
}

QImage canvasFor(qreal devicePixelRatio)
{
    QImage image(QSize(80, 80) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

// The sample drawn by `draw` on a fresh canvas, with the pen icons are drawn in.
template <typename Draw>
QImage drawn(qreal devicePixelRatio, const QPointF& shift, Draw draw)
{
    QImage image = canvasFor(devicePixelRatio);
    QPainter painter(&image);
    painter.translate(shift);
    painter.setPen(QColor(30, 90, 200));
    draw(painter);
    return image;
}

// How icons were drawn before: the icon font set on the painter, the ligature laid out anew.
QImage drawnAsText(const LigatureCase& sample, qreal devicePixelRatio, const QPointF& shift)
{
    return drawn(devicePixelRatio, shift, [&](QPainter& painter) {
        painter.setFont(ligatureFont(sample.pixelSize));
        painter.drawText(sample.rect, Qt::AlignCenter, Icons::materialName(QString::fromLatin1(sample.symbol)));
    });
}

QImage drawnFromShapes(const LigatureCase& sample, qreal devicePixelRatio, const QPointF& shift)
{
    return drawn(devicePixelRatio, shift, [&](QPainter& painter) {
        Icons::paintSymbol(painter, sample.rect, QString::fromLatin1(sample.symbol), sample.pixelSize);
    });
}

int paintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return painted;
}

TEST(LigaturePainter, SamePixelsAsDrawTextAtEverySizeRectangleAndScale)
{
    ASSERT_FALSE(Icons::fontFamily().isEmpty()) << "fonts-material-design-icons-iconfont is needed";
    for (const LigatureCase& sample : ligatureCases()) {
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QPointF shift : {QPointF(0, 0), QPointF(0.5, 0.25)}) {
                SCOPED_TRACE(::testing::Message() << sample.symbol << " " << sample.pixelSize << " px at ratio "
                                                << ratio << ", shifted " << shift.x() << "," << shift.y());
                const QImage expected = drawnAsText(sample, ratio, shift);
                ASSERT_GT(paintedPixels(expected), 20);
                // Twice: the second draw comes from the kept shape.
                EXPECT_EQ(drawnFromShapes(sample, ratio, shift), expected);
                EXPECT_EQ(drawnFromShapes(sample, ratio, shift), expected);
            }
        }
    }
}

TEST(LigaturePainter, ThreadsPaintTheSamePixelsAsTheGuiThread)
{
    std::vector<QImage> expected;
    for (const LigatureCase& sample : ligatureCases())
        expected.push_back(drawnAsText(sample, 1.0, QPointF()));
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round)
                for (std::size_t i = 0; i < ligatureCases().size(); ++i)
                    mismatches[t] += drawnFromShapes(ligatureCases()[i], 1.0, QPointF()) == expected[i] ? 0 : 1;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const int count : mismatches)
        EXPECT_EQ(count, 0);
}

// The icon's modes keep their colours: its own in Normal, the tertiary ink when disabled,
// white when selected, painted and in its pixmaps.
TEST(LigaturePainter, IconModesPaintTheirColours)
{
    sculptory::testing::useAppearance(false);
    const QIcon icon = Icons::icon(QStringLiteral("folder"), ThemeColor::accent);
    const struct {
        QIcon::Mode mode;
        QColor color;
    } modes[] = {
        {QIcon::Normal, Theme::color(ThemeColor::accent)},
        {QIcon::Disabled, Theme::color(ThemeColor::inkTertiary)},
        {QIcon::Selected, QColor(Qt::white)},
    };
    for (const auto& [mode, color] : modes) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " at ratio " << ratio);
            QImage expected = canvasFor(ratio);
            {
                QPainter painter(&expected);
                painter.setPen(color);
                painter.setFont(ligatureFont(20));
                painter.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, Icons::materialName(QStringLiteral("folder")));
            }
            if (ratio == 1.0) {
                const QImage pixmap = icon.pixmap(QSize(20, 20), ratio, mode).toImage();
                EXPECT_EQ(pixmap.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          expected.copy(QRect(0, 0, 20, 20)));
            }

            QImage painted = canvasFor(ratio);
            {
                QPainter painter(&painted);
                icon.paint(&painter, QRect(3, 4, 20, 20), Qt::AlignCenter, mode);
            }
            QImage shifted = canvasFor(ratio);
            {
                QPainter painter(&shifted);
                painter.setPen(color);
                painter.setFont(ligatureFont(20));
                painter.drawText(QRect(3, 4, 20, 20), Qt::AlignCenter, Icons::materialName(QStringLiteral("folder")));
            }
            EXPECT_EQ(painted, shifted);
        }
    }
}

} // namespace
} // namespace sculptory::ui
