// A draft card looks the same whether its face comes from the pixmap the cards share or is
// drawn anew: each card is compared pixel by pixel with the card drawn the plain way (every
// part painted in place), with and without a picture, hovered or not, in both appearances
// and at both pixel ratios, and again after the appearance changed back. The drafts row is
// saved as screenshots in light and dark.

#include "ui/library/DraftsSection.h"
#include "ui/theme/ImageLoader.h"
#include "ui/library/LibraryTexts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemeColorLabel.h"

#include "support/TempDir.h"
#include "support/ViewTestSupport.h"

#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace sculptory::ui::library {
namespace {

// The card as drawn part by part: card and hairline, the board square by square inside the
// rounded picture area, the picture fitted six points in, the delete button while hovered,
// the name and the preset line.
void paintDraftCardInPlace(QPainter& painter, const DraftCard& card, const QImage& image)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.setBrush(Theme::color(ThemeColor::card));
    painter.drawRoundedRect(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    const QRect picture(8, 8, 150, 108);
    painter.save();
    painter.setClipPath(roundedPath(QRectF(picture), 8));
    painter.fillRect(picture, Theme::color(ThemeColor::checkerA));
    for (int top = picture.top(), row = 0; top <= picture.bottom(); top += 9, ++row)
        for (int left = picture.left(), column = 0; left <= picture.right(); left += 9, ++column)
            if ((row + column) % 2 == 1)
                painter.fillRect(QRect(left, top, 9, 9).intersected(picture), Theme::color(ThemeColor::checkerB));
    if (!image.isNull()) {
        const QRect box = picture.adjusted(6, 6, -6, -6);
        const QSize size = image.size().scaled(box.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPoint corner(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2);
        painter.drawImage(QRect(corner, size), image);
    }
    if (card.isHovering()) {
        const QRect button = card.deleteButtonRect();
        QColor fill = Theme::color(ThemeColor::card);
        fill.setAlphaF(0.8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(button);
        Icons::icon(QStringLiteral("trash"), ThemeColor::ink).paint(&painter, button.adjusted(5, 5, -5, -5));
    }
    painter.restore();

    const QFont nameFont = sizedFont(card.font(), 9.5, QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(Theme::color(ThemeColor::ink));
    const QRect name(8, 122, 150, 18);
    painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(card.draft().name, Qt::ElideRight, 150));
    const PresetLabel preset = draftPresetLabel(card.draft().presetRaw);
    const QFont small = sizedFont(card.font(), 8.5);
    painter.setFont(small);
    painter.setPen(Theme::color(ThemeColor::inkSecondary));
    const QRect row(8, 142, 150, 16);
    Icons::icon(preset.symbol, ThemeColor::inkSecondary).paint(&painter, QRect(row.left(), row.top() + 2, 12, 12));
    QString text = preset.title;
    if (const QString views = draftViewsText(card.draft().viewsHavePrepared.size()); !views.isEmpty())
        text += QLatin1Char(' ') + views;
    painter.drawText(row.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(small).elidedText(text, Qt::ElideRight, row.width() - 16));
}

// The card on the panel colour at `ratio`: painted by itself, or in place by the test.
QImage cardImage(DraftCard& card, qreal ratio, const QImage* inPlacePicture)
{
    QImage image(card.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Theme::color(ThemeColor::panel));
    if (inPlacePicture) {
        QPainter painter(&image);
        paintDraftCardInPlace(painter, card, *inPlacePicture);
    } else {
        card.render(&image, QPoint(), QRegion(), {});
    }
    return image;
}

// A picture of a coloured disc on transparency, wider than high.
QImage widePicture()
{
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4a90d9));
    painter.drawEllipse(QRectF(20, 10, 200, 140));
    return image;
}

// Pixels that differ between two card images: any difference counts, except in the card's
// four round corners, where the face drawn once on transparency and then laid on the panel may
// round its edge one step apart from the card drawn on the panel directly.
std::pair<int, QPoint> differingPixels(const QImage& painted, const QImage& expected, qreal ratio)
{
    const int corner = int(12 * ratio); // the radius, the half-point inset and a pixel of blending
    const auto inCorner = [&](int x, int y) {
        return (x < corner || x >= painted.width() - corner) && (y < corner || y >= painted.height() - corner);
    };
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1
            && std::abs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b);
    };
    int differing = 0;
    QPoint first;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) {
            const QRgb a = painted.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (a != b && !(inCorner(x, y) && near(a, b)) && differing++ == 0)
                first = {x, y};
        }
    return {differing, first};
}

generation::DraftRecord draftNamed(const QString& name, qsizetype extraViews)
{
    generation::DraftRecord draft;
    draft.id = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    draft.name = name;
    draft.createdAt = draft.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    draft.presetRaw = QStringLiteral("quality");
    draft.viewsHavePrepared = QList<bool>(extraViews, false);
    return draft;
}

TEST(DraftCardPainting, LooksAsPaintedInPlaceAcrossPicturesHoverAppearancesAndRatios)
{
    struct Case {
        const char* name;
        generation::DraftRecord draft;
        bool withPicture;
        bool hovered;
        const char* family = nullptr; // the card's own font; none: the application's
    };
    const Case cases[] = {
        {"empty", draftNamed(QStringLiteral("Blue mug"), 0), false, false},
        {"picture", draftNamed(QStringLiteral("Garden gnome"), 2), true, false},
        {"hovered", draftNamed(QStringLiteral("Chair"), 0), false, true},
        {"picture hovered, long name",
         draftNamed(QStringLiteral("A draft whose name is far too long for its card"), 1), true, true},
        // Narrow letters that a monospaced font makes wide: the name is cut at another place.
        {"a font of its own, long name", draftNamed(QStringLiteral("Little lilies in a tall thin vase"), 1), true,
         false, "DejaVu Sans Mono"},
    };
    const QImage picture = widePicture();
    const QImage none;
    // Light, dark and light again: the shared face follows every change of appearance.
    for (const bool dark : {false, true, false}) {
        sculptory::testing::useAppearance(dark);
        for (const Case& c : cases)
            for (const qreal ratio : {1.0, 2.0}) {
                SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light") + ", ratio " + std::to_string(ratio));
                DraftCard card(c.draft, [&] { return c.withPicture ? picture : QImage(); });
                card.setFixedSize(card.sizeHint());
                if (c.family) {
                    QFont font = card.font();
                    font.setFamily(QString::fromLatin1(c.family));
                    card.setFont(font);
                }
                card.ensurePolished();
                if (c.hovered) {
                    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
                    QApplication::sendEvent(&card, &enter);
                    ASSERT_TRUE(card.isHovering());
                }
                const QImage expected = cardImage(card, ratio, c.withPicture ? &picture : &none);
                // The first paint may make the shared face, the second takes it as made.
                for (int paint = 0; paint < 2; ++paint) {
                    const QImage painted = cardImage(card, ratio, nullptr);
                    ASSERT_EQ(painted.size(), expected.size());
                    const auto [differing, first] = differingPixels(painted, expected, ratio);
                    EXPECT_EQ(differing, 0) << "paint " << paint << ", first at " << first.x() << "," << first.y();
                }
            }
    }
    sculptory::testing::useAppearance(false);
}

// The drafts row as the Library shows it: one card without a picture, two with, one hovered.
TEST(DraftCardPainting, DraftsRowScreenshots)
{
    sculptory::testing::TempDir temp;
    const QString folder = temp.makeDir(QStringLiteral("Drafts"));
    QList<generation::DraftRecord> drafts{draftNamed(QStringLiteral("Blue mug"), 0),
                                          draftNamed(QStringLiteral("Garden gnome"), 2),
                                          draftNamed(QStringLiteral("A draft whose name is far too long"), 1)};
    for (const auto& draft : drafts.mid(1)) {
        QDir(folder).mkpath(draft.id);
        ASSERT_TRUE(widePicture().save(QDir(folder).filePath(draft.id + QStringLiteral("/primary.png"))));
    }
    ImageLoader images;
    DraftsSection section(DraftsSection::Header::drafts, images, folder);
    section.setAutoFillBackground(true);
    section.resize(620, 230);
    section.setDrafts(drafts);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    ASSERT_EQ(section.cards().size(), 3);
    // The pictures are decoded on workers; the cards repaint as they arrive.
    for (DraftCard* card : section.cards())
        card->grab();
    images.waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(section.cards().at(1)->grab().toImage().pixelColor(83, 62).rgb(), QColor(0x4a90d9).rgb())
        << "the picture in the middle of its area";
    DraftCard* hovered = section.cards().at(2);
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
    QApplication::sendEvent(hovered, &enter);
    sculptory::testing::inBothAppearances([&](bool) {
        const QString path = sculptory::testing::saveViewScreenshot(section, "library", "drafts-row");
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    });
}

} // namespace
} // namespace sculptory::ui::library
