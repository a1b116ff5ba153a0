// The export preview chip: its countdown (never while the pointer rests on it), a new export
// restarting it, the drag's file, Copy, Save As and the chip's looks for stills and videos.

#include "ui/utility/activity/ExportPreviewChip.h"

#include "support/TempDir.h"
#include "support/ViewTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

using testing::TempDir;

QImage teapot(QColor color)
{
    QImage image(200, 140, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(40, 30, 120, 90));
    painter.drawRect(QRectF(150, 55, 40, 12));
    return image;
}

class ActivityExportChip : public ::testing::Test {
protected:
    exporting::ExportPreview preview(bool video = false)
    {
        exporting::ExportPreview p;
        p.id = QUuid::createUuid();
        p.url = video ? temp.filePath("turntable.mp4") : temp.filePath("teapot.png");
        p.thumbnail = teapot(video ? QColor(40, 90, 160) : QColor(200, 120, 60));
        p.isVideo = video;
        QFile file(p.url);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(video ? QByteArray("not really a movie") : QByteArray("PNG bytes of the export"));
        return p;
    }

    static void hover(QWidget& widget, bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), widget.mapToGlobal(QPointF(20, 20)));
            QApplication::sendEvent(&widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
    }

    // Shows the chip away from the pointer, so that only the test decides where the pointer is.
    static void showAwayFromPointer(QWidget& chip)
    {
        QCursor::setPos(0, 0);
        chip.move(400, 300);
        chip.show();
        QTest::qWait(50);
        hover(chip, false);
    }

    TempDir temp;
    int dismissed = 0;
};

TEST_F(ActivityExportChip, DismissesAfterNineSecondsUnlessHovered)
{
    EXPECT_EQ(ExportPreviewChip::kDismissDelay, std::chrono::milliseconds(9000));
    ExportPreviewChip chip(preview(), [this] { ++dismissed; });
    showAwayFromPointer(chip);
    EXPECT_TRUE(chip.isCountingDown());

    // With the pointer on it, the chip stays well past the delay.
    hover(chip, true);
    EXPECT_FALSE(chip.isCountingDown());
    QTest::qWait(9600);
    EXPECT_EQ(dismissed, 0);

    // Leaving starts a full countdown: still there just before it ends, gone just after.
    hover(chip, false);
    QElapsedTimer clock;
    clock.start();
    // A busy machine can only make the timer late, never early: the wait is generous.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed > 0; }, 120000));
    EXPECT_GE(clock.elapsed(), 8900);
    EXPECT_EQ(dismissed, 1);
}

// The export sheet stays open after an export and covers the window: the chip's countdown
// waits for the sheet to close, then runs in full.
TEST_F(ActivityExportChip, NoCountdownWhileASheetHoldsTheWindow)
{
    QWidget window;
    window.resize(640, 420);
    auto* chip = new ExportPreviewChip(preview(), [this] { ++dismissed; }, &window);
    chip->move(460, 240);
    QCursor::setPos(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    hover(*chip, false);
    EXPECT_TRUE(chip->isCountingDown());

    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(400, 300);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chip->isBehindSheet(); }));
    EXPECT_FALSE(chip->isCountingDown());
    // A new export made in the sheet: still no countdown behind it.
    chip->setPreview(preview(true));
    EXPECT_FALSE(chip->isCountingDown());
    // A chip that comes while the sheet is open waits as well.
    ExportPreviewChip late(preview(), [] {}, &window);
    EXPECT_TRUE(late.isBehindSheet());
    EXPECT_FALSE(late.isCountingDown());

    sheet.close();
    QElapsedTimer sinceClose;
    sinceClose.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chip->isBehindSheet(); }));
    ASSERT_TRUE(chip->isCountingDown());
    EXPECT_GT(chip->countdownLeft(), std::chrono::milliseconds(8800 - sinceClose.elapsed())) << "a full countdown";
    EXPECT_EQ(dismissed, 0);
}

TEST_F(ActivityExportChip, ANewExportRestartsTheCountdown)
{
    ExportPreviewChip chip(preview(), [this] { ++dismissed; });
    showAwayFromPointer(chip);
    QTest::qWait(1000);
    EXPECT_LT(chip.countdownLeft(), std::chrono::milliseconds(8500));
    exporting::ExportPreview next = preview(true);
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    chip.setPreview(next);
    EXPECT_EQ(chip.preview().id, next.id);
    ASSERT_TRUE(chip.isCountingDown());
    // Less the time since the restart, which a busy machine can stretch.
    EXPECT_GT(chip.countdownLeft(), std::chrono::milliseconds(8800 - sinceRestart.elapsed()))
        << "a full countdown again";
    // The close button dismisses once.
    chip.findChild<QAbstractButton*>("close")->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(chip.isCountingDown());
}

TEST_F(ActivityExportChip, DragAndCopyCarryTheFile)
{
    ExportPreviewChip still(preview(), [] {});
    std::unique_ptr<QMimeData> data(still.dragData());
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first().toLocalFile(), still.preview().url);

    still.copyToClipboard();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull()) << "a still copies its picture";

    ExportPreviewChip video(preview(true), [] {});
    video.copyToClipboard();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->urls().size(), 1) << "a video copies its file";
    EXPECT_EQ(copied->urls().first().toLocalFile(), video.preview().url);

    // A file that has gone is dragged as an empty item.
    QFile::remove(video.preview().url);
    std::unique_ptr<QMimeData> gone(video.dragData());
    EXPECT_TRUE(gone->urls().isEmpty());
}

TEST_F(ActivityExportChip, SaveAsReplacesOrLeavesAlone)
{
    ExportPreviewChip chip(preview(), [] {});
    const QString target = temp.filePath("elsewhere.png");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an older file");
    existing.close();

    QString filter;
    chip.chooseSaveDestination = [&](const QString& suggested, const QString& f) -> std::optional<QString> {
        EXPECT_TRUE(suggested.endsWith("teapot.png"));
        filter = f;
        return std::nullopt;
    };
    chip.saveAs();
    EXPECT_TRUE(filter.contains("*.png"));
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "an older file") << "a cancelled panel changes nothing";
    check.close();

    chip.chooseSaveDestination = [&](const QString&, const QString&) { return std::optional(target); };
    chip.saveAs();
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "PNG bytes of the export");
}

TEST_F(ActivityExportChip, OpenAndRevealReachTheDesktop)
{
    ExportPreviewChip chip(preview(), [] {});
    QUrl opened;
    QString revealed;
    chip.openUrl = [&](const QUrl& url) { opened = url; };
    chip.revealPath = [&](const QString& path) { revealed = path; };
    chip.show();
    QTest::mouseDClick(&chip, Qt::LeftButton, {}, chip.cardRect().center());
    EXPECT_EQ(opened.toLocalFile(), chip.preview().url);
    chip.reveal();
    EXPECT_EQ(revealed, chip.preview().url);
}

// A print export that left specks out says so on the chip itself and in its help text; a
// chip with nothing to say draws no band.
TEST_F(ActivityExportChip, NamesWhatAPrintExportLeftOut)
{
    exporting::ExportPreview print = preview();
    print.note = QStringLiteral("3 loose specks left out");
    ExportPreviewChip chip(print, [] {});
    chip.show();
    EXPECT_TRUE(chip.toolTip().startsWith(QStringLiteral("3 loose specks left out. ")));
    const QRect card = chip.cardRect();
    const QImage withNote = chip.grab().toImage();
    const QColor band = withNote.pixelColor(card.left() + 3, card.bottom() - ExportPreviewChip::kNoteBand / 2);
    EXPECT_EQ(band.rgb(), Theme::color(ThemeColor::warning).rgb());

    chip.setPreview(preview());
    EXPECT_FALSE(chip.toolTip().contains(QStringLiteral("left out")));
    const QImage plain = chip.grab().toImage();
    EXPECT_NE(plain.pixelColor(card.left() + 3, card.bottom() - ExportPreviewChip::kNoteBand / 2).rgb(),
              Theme::color(ThemeColor::warning).rgb());
}

TEST_F(ActivityExportChip, Screenshots)
{
    testing::inBothAppearances([&](bool dark) {
        for (const bool video : {false, true}) {
            QWidget backdrop;
            backdrop.setObjectName("backdrop");
            backdrop.resize(220, 220);
            QPalette palette = backdrop.palette();
            palette.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
            backdrop.setPalette(palette);
            backdrop.setAutoFillBackground(true);
            ExportPreviewChip chip(preview(video), [] {}, &backdrop);
            chip.move(30, 20);
            backdrop.show();
            (void)dark;
            testing::saveViewScreenshot(backdrop, "utility", video ? "export-chip-video" : "export-chip-still");
        }
        QWidget backdrop;
        backdrop.resize(220, 220);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        exporting::ExportPreview print = preview();
        print.note = QStringLiteral("2 loose specks left out");
        ExportPreviewChip chip(print, [] {}, &backdrop);
        chip.move(30, 20);
        backdrop.show();
        testing::saveViewScreenshot(backdrop, "utility", "export-chip-print-note");
    });
}

} // namespace
} // namespace sculptory::ui
