// The resource graphs over monitors reading a made-up /proc and a fake engine sampler, and the
// ambient backdrop's looks, clock, reduced motion and click-through.

#include "ui/utility/activity/AmbientBackdrop.h"
#include "ui/utility/activity/ResourceGraphsView.h"

#include "app/system/ResourceMonitor.h"
#include "app/system/SystemLoadMonitor.h"
#include "support/TempDir.h"
#include "support/ViewTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

TEST(ActivityResourceGraphs, VerticalRangeFollowsThePeak)
{
    // The top is the peak times 1.15, with the peak taken as at least 1: 80 gives 92 and 100 gives
    // 115, while an empty or nearly flat series gives 1.15 and so keeps a range above zero.
    EXPECT_DOUBLE_EQ(resourcegraphs::top({}), 1.15);
    EXPECT_DOUBLE_EQ(resourcegraphs::top({0, 1, 0.5}), 1.15);
    EXPECT_DOUBLE_EQ(resourcegraphs::top({10, 80, 20}), 92);
    EXPECT_DOUBLE_EQ(resourcegraphs::top({100}), 115);
    EXPECT_EQ(resourcegraphs::valueText(42), "42%");
    EXPECT_EQ(resourcegraphs::valueText(std::nullopt), "\u2013");
    EXPECT_EQ(resourcegraphs::note(std::nullopt), "This computer, sampled every 2 s. GPU is whole system.");
    // Memory is shown in decimal units, so 12,300,000 bytes read as 12.3 MB.
    EXPECT_EQ(resourcegraphs::note(12'300'000),
              "This computer, sampled every 2 s. GPU is whole system. This generation is using 12.3 MB.");
}

// Supplies a private folder standing in for /proc, which the tests rewrite between samples to
// decide what the load monitor reads.
class ActivityResourceGraphsView : public ::testing::Test {
protected:
    // Replaces both files whole. `busy` goes into the user column and `idle` into the idle column
    // of the cpu line, and memory is out of a total of 1000 kB. The files close when the function
    // returns, so call it before sample(), not during it.
    void writeProc(std::uint64_t busy, std::uint64_t idle, int availableKB)
    {
        QFile stat(proc + "/stat");
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stat.write(QStringLiteral("cpu  %1 0 0 %2 0 0 0 0 0 0\n").arg(busy).arg(idle).toUtf8());
        QFile meminfo(proc + "/meminfo");
        ASSERT_TRUE(meminfo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        meminfo.write(QStringLiteral("MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: %1 kB\n").arg(availableKB).toUtf8());
    }

    static QString value(ResourceGraphsView& view, const char* graph)
    {
        // Each graph is found by its object name first, because the label is called "value" in
        // every one of them.
        return view.findChild<QWidget*>(graph)->findChild<QLabel*>("value")->text();
    }

    // Must stay declared before `proc`, whose initializer makes its folder inside this one.
    testing::TempDir temp;
    QString proc = temp.makeDir("proc");
};

TEST_F(ActivityResourceGraphsView, FollowsBothMonitors)
{
    writeProc(100, 900, 600);
    // An interval of an hour keeps the timers out of the test, so readings come from the explicit
    // calls below.
    app::SystemLoadMonitor load(proc, std::chrono::hours(1));
    std::optional<app::ResourceSnapshot> next;
    // The sampler captures `next` by reference, so assigning it later changes what the engine
    // monitor reports.
    app::ResourceMonitor resources([&] { return next; }, std::chrono::hours(1));
    ResourceGraphsView view(load, resources);
    view.show();

    // Before any sample: dashes over empty charts and the short note.
    EXPECT_EQ(value(view, "RAM"), "\u2013");
    EXPECT_EQ(value(view, "GPU"), "\u2013");
    EXPECT_EQ(view.findChild<QLabel*>("note")->text(), "This computer, sampled every 2 s. GPU is whole system.");
    testing::inBothAppearances([&](bool) { testing::saveViewScreenshot(view, "utility", "resource-graphs-empty"); });

    load.sample();
    // Eight more readings with uneven busy times give the charts a shape; available memory falls
    // by 40 kB a step, from 560 to 280 kB.
    for (int i = 1; i <= 8; ++i) {
        writeProc(100 + i * 60 * (i % 3 + 1), 900 + i * 100, 600 - i * 40);
        load.sample();
    }
    // Compared with the monitor's own figures, so this checks that the labels follow the monitor
    // and not how the percentages are worked out.
    EXPECT_EQ(value(view, "RAM"), QString::number(load.load()->memoryPercent) + "%");
    EXPECT_EQ(value(view, "CPU"), QString::number(load.load()->cpuPercent) + "%");
    EXPECT_EQ(view.findChild<QWidget*>("RAM")->findChild<Sparkline*>("chart")->values().size(), load.history().size());

    // An engine sample without a GPU reading plots 0 and shows a dash, the note its memory.
    next = app::ResourceSnapshot{2'400'000'000, 180, std::nullopt};
    // The spy has to exist before start(), or a sample reported right away would be missed. With
    // the interval at an hour, the five second wait can only be met by a sample taken at the
    // start.
    QSignalSpy sampled(&resources, &app::ResourceMonitor::sampled);
    resources.start();
    ASSERT_TRUE(sampled.wait(5000));
    EXPECT_EQ(value(view, "GPU"), "\u2013");
    EXPECT_EQ(view.findChild<QLabel*>("note")->text(),
              "This computer, sampled every 2 s. GPU is whole system. This generation is using 2.4 GB.");
    EXPECT_EQ(view.findChild<QWidget*>("GPU")->findChild<Sparkline*>("chart")->values(), QList<double>{0});
    EXPECT_EQ(view.findChild<QWidget*>("CPU")->accessibleName(), "CPU: " + value(view, "CPU"));
    resources.stop();
    testing::inBothAppearances([&](bool) { testing::saveViewScreenshot(view, "utility", "resource-graphs"); });
}

TEST(ActivityAmbientBackdrop, MoodsAndAppearance)
{
    using Mood = AmbientBackdrop::Mood;
    // Dark looks are stronger than light ones, 0.38 against 0.2 while generating, and success in
    // dark is 0.6 of that: 0.38 x 0.6 = 0.228.
    EXPECT_FLOAT_EQ(AmbientBackdrop::look(Mood::generating, false).intensity, 0.2f);
    EXPECT_FLOAT_EQ(AmbientBackdrop::look(Mood::generating, true).intensity, 0.38f);
    EXPECT_FLOAT_EQ(AmbientBackdrop::look(Mood::success, true).intensity, 0.228f);
    EXPECT_FLOAT_EQ(AmbientBackdrop::look(Mood::failure, false).red, 0.84f);
    EXPECT_FLOAT_EQ(AmbientBackdrop::look(Mood::idle, false).blue, AmbientBackdrop::look(Mood::generating, false).blue);
}

TEST(ActivityAmbientBackdrop, ClockWrapsAtMidnightUTC)
{
    const QDate day(2026, 12, 16);
    // The argument is the number of seconds since midnight UTC, so noon gives 12 x 3600 = 43200
    // and it starts again from 0 each day. Near 86400 neighbouring floats lie about 0.008 apart,
    // hence the tolerance of 0.01.
    EXPECT_FLOAT_EQ(AmbientBackdrop::timeArgument(QDateTime(day, QTime(0, 0), Qt::UTC)), 0.0f);
    EXPECT_NEAR(AmbientBackdrop::timeArgument(QDateTime(day, QTime(23, 59, 59, 500), Qt::UTC)), 86399.5f, 0.01f);
    EXPECT_NEAR(AmbientBackdrop::timeArgument(QDateTime(day, QTime(12, 0), Qt::UTC)), 43200.0f, 0.01f);
    const QColor color = AmbientBackdrop::fieldColor(10, 10, 96, 60, 0.0f, AmbientBackdrop::look(AmbientBackdrop::Mood::idle, false));
    EXPECT_TRUE(color.isValid());
    EXPECT_LE(color.alphaF(), 0.11);
}

TEST(ActivityAmbientBackdrop, ReducedMotionStopsTheClockAndClicksPassThrough)
{
    QWidget page;
    page.resize(480, 300);
    auto* button = new QPushButton("Generate", &page);
    button->setGeometry(180, 130, 120, 32);
    auto* backdrop = new AmbientBackdrop(AmbientBackdrop::Mood::generating, &page);
    backdrop->setGeometry(page.rect());
    // Raised above the button so that the childAt check means something: the point (200, 140) lies
    // inside both, and the button is found only if the backdrop lets the mouse through.
    backdrop->raise();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(backdrop->isAnimating());
    EXPECT_EQ(page.childAt(200, 140), button) << "the backdrop takes no clicks";

    backdrop->setReduceMotion(true);
    EXPECT_FALSE(backdrop->isAnimating());
    testing::inBothAppearances([&](bool) { testing::saveViewScreenshot(page, "utility", "backdrop-still"); });
    backdrop->setReduceMotion(false);
    EXPECT_TRUE(backdrop->isAnimating());
    // Put behind the button for the second pair of pictures, which show the moving field; the
    // first pair had it on top and still.
    backdrop->lower();
    testing::inBothAppearances([&](bool) { testing::saveViewScreenshot(page, "utility", "backdrop-field"); });
}

// The field moves only while something happens: in every other mood it is drawn once and then
// holds still, so a window at rest draws nothing.
TEST(ActivityAmbientBackdrop, OnlyAGenerationMovesTheField)
{
    QWidget page;
    page.resize(480, 300);
    auto* backdrop = new AmbientBackdrop(AmbientBackdrop::Mood::idle, &page);
    backdrop->setGeometry(page.rect());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    struct Case {
        AmbientBackdrop::Mood mood;
        bool moves;
    };
    // Generating sits between still moods, so the loop checks both that the clock starts and that
    // leaving the mood stops it.
    for (const Case& c : {Case{AmbientBackdrop::Mood::idle, false}, Case{AmbientBackdrop::Mood::generating, true},
                          Case{AmbientBackdrop::Mood::success, false}, Case{AmbientBackdrop::Mood::failure, false}}) {
        SCOPED_TRACE(int(c.mood));
        backdrop->setMood(c.mood);
        EXPECT_EQ(backdrop->isAnimating(), c.moves);
    }
    // The loop ended on failure, which holds still anyway; the field has to be moving again for
    // the check after hide() to prove anything.
    backdrop->setMood(AmbientBackdrop::Mood::generating);
    page.hide();
    EXPECT_FALSE(backdrop->isAnimating()) << "a hidden field never redraws";
}

} // namespace
} // namespace sculptory::ui
