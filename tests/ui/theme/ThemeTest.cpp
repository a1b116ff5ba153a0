/*
 * Exercises the theme code from its colours up to its widgets: light and dark resolution, how a
 * stored preference and the desktop's wish combine, the portal reading behind that wish, the icon
 * font, and the look of buttons and pills. The Theme singleton and the application palette are
 * shared state, so the tests apply the theme or choose an appearance before they read colours that
 * depend on it. Widget tests run a lambda through inBothAppearances, compare grabbed pixels with
 * theme colours and save screenshots. The portal test starts its own D-Bus daemon, so it does not
 * depend on the session's desktop.
 */
#include "ui/theme/Icons.h"
#include "ui/theme/PillGroup.h"
#include "ui/theme/PortalAppearance.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include "ThemeTestSupport.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGridLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace sculptory::ui;
using sculptory::core::AppAppearance;

TEST(Theme, PaletteResolvesPerAppearance)
{
    // With twoTone the appearance is passed to resolve() as a flag, so these checks do not depend
    // on what the Theme singleton is set to.
    EXPECT_EQ(Theme::twoTone(ThemeColor::ink).resolve(false), QColor(35, 35, 35));
    EXPECT_EQ(Theme::twoTone(ThemeColor::ink).resolve(true), QColor(236, 236, 238));
    const QColor soft = Theme::twoTone(ThemeColor::accentSoft).resolve(true);
    // The tolerance covers rounding of the alpha: in 8 bits 0.12 becomes 31/255, about 0.1216.
    EXPECT_NEAR(soft.alphaF(), 0.12, 0.005);
    // QColor::rgb() reports an opaque alpha, so this compares red, green and blue alone: the soft
    // accent is the accent itself, made translucent.
    EXPECT_EQ(soft.rgb(), Theme::twoTone(ThemeColor::accent).resolve(true).rgb());
    EXPECT_EQ(Theme::twoTone(ThemeColor::panel).resolve(false), QColor(0xF4, 0xF3, 0xF1));
}

TEST(Theme, PreferenceAndDesktopDecideTheAppearance)
{
    auto& theme = Theme::instance();
    theme.applyTo(*qApp);
    // The spy is attached after applyTo, so a change signalled while the theme is being applied is
    // not counted.
    QSignalSpy changed(&theme, &Theme::changed);

    theme.setPreferenceRaw("dark");
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(0x1D, 0x1D, 0x1F));
    // Raw values are matched with their case, so "Light" is not taken for the light choice and
    // falls back to automatic.
    theme.setPreferenceRaw("Light"); // no raw value: follows the desktop
    EXPECT_EQ(theme.preference(), AppAppearance::automatic);
    theme.setSystemPrefersDark(true);
    EXPECT_TRUE(theme.isDark());
    theme.setSystemPrefersDark(false);
    EXPECT_FALSE(theme.isDark());
    theme.setPreference(AppAppearance::dark);
    EXPECT_TRUE(theme.isDark()); // a forced choice beats the desktop
    // Only a lower bound, because the test does not set the appearance the singleton starts with,
    // nor the desktop's wish in force when automatic is first chosen.
    EXPECT_GE(changed.count(), 3);
    theme.setPreference(AppAppearance::light);
    // nullopt means the desktop states no wish. With light forced, the application's window colour
    // must be the light panel colour, whatever the desktop said before.
    theme.setSystemPrefersDark(std::nullopt);
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(0xF4, 0xF3, 0xF1));
}

TEST(Theme, PortalColorSchemeValues)
{
    // In the portal's color-scheme setting 1 asks for dark, 2 for light and 0 states no
    // preference. Unknown numbers such as 7 count as no preference too.
    EXPECT_EQ(PortalAppearance::prefersDark(QVariant(1u)), true);
    EXPECT_EQ(PortalAppearance::prefersDark(QVariant(2u)), false);
    EXPECT_EQ(PortalAppearance::prefersDark(QVariant(0u)), std::nullopt);
    EXPECT_EQ(PortalAppearance::prefersDark(QVariant(7u)), std::nullopt);
    // The number can arrive inside a further D-Bus variant and must be unwrapped before it is
    // read.
    EXPECT_EQ(PortalAppearance::prefersDark(QVariant::fromValue(QDBusVariant(QVariant(1u)))), true);
    // A value of the wrong type gives no preference, even when its text seems to name one.
    EXPECT_EQ(PortalAppearance::prefersDark(QVariant(QStringLiteral("dark"))), std::nullopt);
}

namespace {

// The portal's settings interface on a private bus: answers ReadOne with `scheme`.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Unsigned because the portal's color-scheme has the D-Bus type u. The default of 1 makes the
    // first answer dark.
    uint scheme = 1;

public slots:
    // Reached over the bus because the object is registered with ExportAllSlots. The QDBusVariant
    // return type makes the reply a D-Bus variant, as the portal's interface declares it.
    QDBusVariant ReadOne(const QString& settingNamespace, const QString& key)
    {
        if (settingNamespace == "org.freedesktop.appearance" && key == "color-scheme")
            return QDBusVariant(QVariant(scheme));
        // Other settings get a plain 0 instead of a D-Bus error.
        return QDBusVariant(QVariant(0u));
    }
};

} // namespace

TEST(Theme, FollowsThePortalAndItsChangeSignal)
{
    QProcess bus;
    // With --nofork the daemon stays the child of this QProcess, so terminate() below reaches it.
    // --print-address=1 writes the bus address to standard output, where it is read next.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(5000)) << "dbus-daemon is needed";
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    {
        // Two named connections let one process play both portal and client on the same bus. The
        // block ends the life of the objects using them before the connections are closed by name.
        QDBusConnection service = QDBusConnection::connectToBus(address, "fake-portal");
        ASSERT_TRUE(service.isConnected());
        FakePortalSettings settings;
        ASSERT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(service.registerObject("/org/freedesktop/portal/desktop", &settings, QDBusConnection::ExportAllSlots));

        QDBusConnection client = QDBusConnection::connectToBus(address, "portal-client");
        PortalAppearance portal(client);
        // The spy must exist before start(), or an early answer could be missed.
        QSignalSpy spy(&portal, &PortalAppearance::prefersDarkChanged);
        portal.start();
        // wait() runs the event loop, which the fake service needs as well: its slot is called
        // from this same thread.
        ASSERT_TRUE(spy.wait(3000));
        EXPECT_EQ(portal.current(), true);

        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        // SettingChanged carries the namespace, the key and the new value in a variant. The 2
        // turns the dark answer from the start into light.
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(2u)));
        service.send(signal);
        ASSERT_TRUE(spy.wait(3000));
        EXPECT_EQ(portal.current(), false);

        // Other settings do not count.
        QDBusMessage other = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                        "org.freedesktop.portal.Settings", "SettingChanged");
        // Same namespace, different key. The value 1 would read as dark if the key were ignored,
        // so current() staying false shows that the key is checked.
        other << QString("org.freedesktop.appearance") << QString("accent-color")
              << QVariant::fromValue(QDBusVariant(QVariant(1u)));
        service.send(other);
        // No signal is expected here, so a passing run spends the full 300 ms.
        EXPECT_FALSE(spy.wait(300));
        EXPECT_EQ(portal.current(), false);
    }
    // Qt keeps named connections in a registry of its own, so letting the local handles go is not
    // enough to close them.
    QDBusConnection::disconnectFromBus("fake-portal");
    QDBusConnection::disconnectFromBus("portal-client");
    bus.terminate();
    bus.waitForFinished(3000);
}

TEST(Icons, EverySymbolIsOneGlyphOfTheIconFont)
{
    ASSERT_FALSE(Icons::fontFamily().isEmpty()) << "fonts-material-design-icons-iconfont is needed";
    QFont font(Icons::fontFamily());
    // At 24 pixels one glyph should advance about 24, and the limit of 26 below leaves two pixels
    // for rounding. An unknown name would be laid out letter by letter and come out much wider.
    font.setPixelSize(24);
    const QFontMetrics metrics(font);
    for (const QString& symbol : Icons::knownSymbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QString ligature = Icons::materialName(symbol);
        ASSERT_FALSE(ligature.isEmpty());
        // A ligature the font knows shapes into a single 24-pixel glyph, not a row of letters.
        EXPECT_LE(metrics.horizontalAdvance(ligature), 26);
    }
    EXPECT_TRUE(Icons::materialName("no.such.symbol").isEmpty());

    // Icons are drawn in theme colours, so the appearance is set before one is rendered.
    sculptory::testing::useAppearance(false);
    const QPixmap pixmap = Icons::icon("checkmark", ThemeColor::success).pixmap(32, 32);
    const QImage image = pixmap.toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    // Counts pixels that are more than half opaque. Over 20 rules out an empty icon, and under 512
    // of the 1024 rules out a filled block.
    EXPECT_GT(painted, 20);
    EXPECT_LT(painted, 32 * 32 / 2);
}

// The icons Qt's own widgets ask the style for as the main window is built (a search field's
// clear button, the menu bar's overflow button) are icons of the font like every other. The
// stock ones are PNGs that Qt reads through the image-format plug-ins, loading all of them
// (about 20 libraries, TIFF, WebP, MNG and JPEG among them) into every start. Each test runs
// in a process of its own (ctest), so the plug-ins loaded are this test's.
TEST(ThemeStyles, StandardIconsComeFromTheIconFontWithoutImagePlugins)
{
    Theme::instance().applyTo(*qApp);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* field = new QLineEdit(&window);
    // The clear button makes the field ask the style for its icon. The text set next is needed
    // too, as the button is hidden while the field is empty.
    field->setClearButtonEnabled(true);
    field->setText(QStringLiteral("torus"));
    window.setCentralWidget(field);
    window.resize(240, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    window.grab();

    for (const QStyle::StandardPixmap standard :
         {QStyle::SP_LineEditClearButton, QStyle::SP_ToolBarHorizontalExtensionButton,
          QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(int(standard));
        const QIcon icon = qApp->style()->standardIcon(standard, nullptr, field);
        ASSERT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    // On Linux this lists the files mapped into the process, loaded libraries included, so a
    // plug-in shows up by its path. It is read before the screenshots, so saving them cannot
    // affect the result.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/plugins/imageformats/")) << "an image-format plug-in was loaded";

    // How the clear button looks, once it has faded in.
    sculptory::testing::inBothAppearances([&](bool) {
        // Going from empty to filled starts the button's fade-in again, and the wait lets it
        // finish before the screenshot.
        field->setText(QString());
        field->setText(QStringLiteral("torus"));
        QTest::qWait(400);
        sculptory::testing::saveThemeScreenshot(window, "clear-button");
    });
}

TEST(ThemeStyles, ButtonsAndSmallViewsInBothAppearances)
{
    sculptory::testing::inBothAppearances([](bool) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&sheet);
        // The widgets are made without a parent. Adding them to the sheet's layout hands them to
        // the sheet, which deletes them when the lambda ends.
        auto* accent = new ThemedButton(ThemedButton::Kind::accent, "Generate");
        auto* accentOff = new ThemedButton(ThemedButton::Kind::accent, "Generate");
        accentOff->setEnabled(false);
        auto* quiet = new ThemedButton(ThemedButton::Kind::quiet, "Choose Photo…");
        auto* quietOff = new ThemedButton(ThemedButton::Kind::quiet, "Choose Photo…");
        quietOff->setEnabled(false);
        auto* squeezed = new ThemedButton(ThemedButton::Kind::quiet, "A rather long label that cannot fit");
        squeezed->setFixedWidth(150);
        grid->addWidget(accent, 0, 0);
        grid->addWidget(accentOff, 0, 1);
        grid->addWidget(quiet, 1, 0);
        grid->addWidget(quietOff, 1, 1);
        grid->addWidget(squeezed, 2, 0, 1, 2);
        grid->addWidget(new StatusDot(ThemeColor::success), 3, 0);
        grid->addWidget(new TagChip("NEW", ThemeColor::accent, true), 3, 1);
        grid->addWidget(new TagChip("BETA", ThemeColor::warning, false), 4, 1);
        auto* board = new Checkerboard(8);
        board->setFixedSize(30, 30);
        grid->addWidget(board, 4, 0);
        auto* card = new CardFrame(10);
        card->setMinimumSize(160, 50);
        grid->addWidget(card, 5, 0, 1, 2);
        auto* icons = new QWidget;
        auto* row = new QHBoxLayout(icons);
        for (const QString& symbol : Icons::knownSymbols()) {
            auto* label = new QLabel;
            label->setPixmap(Icons::icon(symbol, ThemeColor::ink).pixmap(18, 18));
            label->setToolTip(symbol);
            row->addWidget(label);
        }
        grid->addWidget(icons, 6, 0, 1, 2);
        sheet.show();
        // A failed ASSERT returns from this lambda only, not from the whole test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

        EXPECT_EQ(accent->fillColor(), Theme::color(ThemeColor::accent));
        // Press and release are sent apart so that the fill can be read while the button is held
        // down.
        QTest::mousePress(accent, Qt::LeftButton);
        EXPECT_EQ(accent->fillColor(), Theme::color(ThemeColor::accentDeep));
        QTest::mouseRelease(accent, Qt::LeftButton);
        EXPECT_NEAR(accentOff->fillColor().alphaF(), 0.35, 0.01);
        // A disabled quiet button keeps its card fill and shows its state through the paler text,
        // whereas the disabled accent button fades its fill to 35 %.
        EXPECT_EQ(quietOff->fillColor(), Theme::color(ThemeColor::card));
        EXPECT_EQ(quietOff->textColor(), Theme::color(ThemeColor::inkTertiary));

        // The checkerboard's first square is checkerA and its neighbour checkerB.
        const QImage boardImage = board->grab().toImage();
        EXPECT_EQ(QColor(boardImage.pixel(2, 2)).rgb(), Theme::color(ThemeColor::checkerA).rgb());
        EXPECT_EQ(QColor(boardImage.pixel(10, 2)).rgb(), Theme::color(ThemeColor::checkerB).rgb());
        // Squares are 8 wide, so x = 26 lies in square 3 (26 / 8), an odd one like x = 10 in
        // square 1. The 30-pixel board cuts that last square to 6 pixels.
        EXPECT_EQ(QColor(boardImage.pixel(26, 2)).rgb(), Theme::color(ThemeColor::checkerB).rgb());

        sculptory::testing::saveThemeScreenshot(sheet, "theme-styles");
    });
}

TEST(PillGroup, EqualPillsThatWriteTheirItemOnEveryClick)
{
    sculptory::testing::inBothAppearances([](bool) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&sheet);
        PillGroup* presets = new PillGroup({{1, "Web/App"}, {2, "AR/USDZ"}, {3, "High Quality"}, {4, "3D Print"}});
        PillGroup* unmatched = new PillGroup({{"safe", "Safe"}, {"balanced", "Balanced"}, {"aggressive", "Aggressive"}});
        // A value that no item has must leave the group without a selection instead of falling
        // back to the first pill.
        unmatched->setSelection(QStringLiteral("none of them"));
        PillGroup* squeezed = new PillGroup({{1, "Short"}, {2, "Slightly longer title"}, {3, "A title far too long to fit"}});
        squeezed->setFixedWidth(300);
        column->addWidget(presets);
        column->addWidget(unmatched);
        column->addWidget(squeezed, 0, Qt::AlignLeft);
        sheet.setFixedWidth(360);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

        // The pills share the row's width, 6 points apart, whatever their titles.
        for (int i = 0; i < 4; ++i) {
            // The row's width less its gaps need not divide by four, so pills may differ by a
            // pixel.
            EXPECT_NEAR(presets->pill(i)->width(), presets->pill(0)->width(), 1) << i;
            if (i > 0) {
                // QRect::right() is x + width - 1, hence the extra 1: a pill at 0 that is 80 wide
                // has its right at 79, and with the next at 86 the gap is 86 - 79 - 1 = 6.
                EXPECT_EQ(presets->pill(i)->x() - presets->pill(i - 1)->geometry().right() - 1, 6) << i;
            }
        }
        EXPECT_EQ(presets->pill(3)->geometry().right(), presets->width() - 1);

        // Nothing matches: every pill unselected, carded and outlined; a click selects.
        EXPECT_EQ(unmatched->selectedIndex(), -1);
        const QImage plain = unmatched->pill(1)->grab().toImage();
        // Two rows down at mid-width is inside the outline and above the title, so the fill alone
        // is sampled.
        EXPECT_EQ(plain.pixelColor(plain.width() / 2, 2).rgb(), Theme::color(ThemeColor::card).rgb());
        QSignalSpy activated(presets, &PillGroup::activated);
        // Pills are indexed from 0 while the items carry their own values, so pill 2 stands for
        // the value 3.
        QTest::mouseClick(presets->pill(2), Qt::LeftButton);
        EXPECT_EQ(presets->selection(), QVariant(3));
        ASSERT_EQ(activated.size(), 1);
        EXPECT_EQ(activated.back().front(), QVariant(3));
        const QImage selected = presets->pill(2)->grab().toImage();
        EXPECT_EQ(selected.pixelColor(selected.width() / 2, 2).rgb(), Theme::color(ThemeColor::accent).rgb());
        // Row 0 is the outermost row, where an outline would show in another colour.
        EXPECT_EQ(selected.pixelColor(selected.width() / 2, 0).rgb(), Theme::color(ThemeColor::accent).rgb())
            << "no outline on the selected pill";
        EXPECT_TRUE(presets->pill(2)->shownFont().bold());
        EXPECT_FALSE(presets->pill(1)->shownFont().bold());
        // Clicking the selected pill writes its item again and changes nothing visible.
        QTest::mouseClick(presets->pill(2), Qt::LeftButton);
        EXPECT_EQ(activated.size(), 2);
        EXPECT_EQ(presets->pill(2)->grab().toImage(), selected);

        // A long title shrinks to 70 % of its size, then is cut on one line.
        const QFont full = squeezed->pill(0)->shownFont();
        EXPECT_EQ(squeezed->pill(0)->shownText(), "Short");
        // The middle title needs a smaller font but still fits whole, so shrinking comes before
        // cutting.
        EXPECT_LT(squeezed->pill(1)->shownFont().pointSizeF(), full.pointSizeF());
        EXPECT_EQ(squeezed->pill(1)->shownText(), "Slightly longer title");
        EXPECT_NEAR(squeezed->pill(2)->shownFont().pointSizeF(), full.pointSizeF() * 0.7, 0.01);
        // U+2026 is the ellipsis. It appears once the font has reached its 70 % floor and the
        // title is still too wide.
        EXPECT_TRUE(squeezed->pill(2)->shownText().endsWith(QChar(0x2026)));

        // Assistive technology sees buttons, the selected one marked as such.
        QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(presets->pill(2));
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->role(), QAccessible::Button);
        EXPECT_EQ(chosen->text(QAccessible::Name), "High Quality");
        EXPECT_TRUE(chosen->state().selected);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(presets->pill(0))->state().selected);
        // Pressing through the accessibility interface must select just as a mouse click does,
        // moving the selection from 3 to 1.
        QAccessible::queryAccessibleInterface(presets->pill(0))->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        EXPECT_EQ(presets->selection(), QVariant(1));

        sculptory::testing::saveThemeScreenshot(sheet, "pill-group");
    });
}

#include "ThemeTest.moc"
