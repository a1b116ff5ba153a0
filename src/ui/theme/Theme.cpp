/*
 * Decides whether the light or the dark appearance is in effect and turns colour roles into
 * colours for it. The setters store an input and call update(), which works out the appearance,
 * hands palette and style sheet to the application, and then emits changed() so that widgets
 * repaint. Until applyTo() has named the application only the state and the signal change. Colour
 * lookups go through the single instance, so they follow the last update().
 */
#include "ui/theme/Theme.h"

#include "ui/theme/AppIcon.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeStyle.h"

#include <QApplication>
#include <QWidget>
#include <QPalette>
#include <QStyleFactory>

namespace sculptory::ui {

namespace {

QColor fromRgb(quint32 rgb, double alpha)
{
    // Red is the top byte of the 24 bits: 0x3A7DC2 gives 58, 125, 194.
    QColor color = QColor::fromRgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
    color.setAlphaF(float(alpha));
    return color;
}

QString cssColor(ThemeColor role)
{
    const QColor color = Theme::color(role);
    // The style sheet takes colours as text: the light accent becomes "rgba(58,125,194,1.000)".
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

QColor TwoToneColor::resolve(bool darkAppearance) const
{
    return fromRgb(darkAppearance ? dark : light, alpha);
}

Theme& Theme::instance()
{
    static Theme* theme = new Theme; // lives as long as the process, like the palette
    return *theme;
}

Theme::Theme()
{
    // Read here because applyNow() later replaces the application's palette, after which the
    // default palette would only echo the theme's own choice.
    m_startPaletteDark = QPalette().color(QPalette::Window).lightnessF() < 0.5;
    // No application is set yet, so applyNow() returns at once. It has to: its colour lookups call
    // instance(), which is still constructing this object.
    update();
}

TwoToneColor Theme::twoTone(ThemeColor color)
{
    switch (color) {
    case ThemeColor::panel: return {0xF4F3F1, 0x1D1D1F};
    case ThemeColor::panelRaised: return {0xF7F7F5, 0x242426};
    case ThemeColor::inset: return {0xEEEDE9, 0x171719};
    case ThemeColor::card: return {0xFFFFFF, 0x2A2A2D};
    case ThemeColor::hairline: return {0xE3E2DE, 0x353538};
    case ThemeColor::hairlineStrong: return {0xDDDCD7, 0x414145};
    case ThemeColor::ink: return {0x232323, 0xECECEE};
    case ThemeColor::inkSecondary: return {0x55554F, 0xA9A9B0};
    case ThemeColor::inkTertiary: return {0x8F8E88, 0x74747C};
    case ThemeColor::accent: return {0x3A7DC2, 0x5D9BD9};
    case ThemeColor::accentDeep: return {0x2F6BAA, 0x4C88C4};
    // The accent's own values at 12 % opacity; a role without a third value is opaque.
    case ThemeColor::accentSoft: return {0x3A7DC2, 0x5D9BD9, 0.12};
    case ThemeColor::success: return {0x1F9D4D, 0x34B368};
    case ThemeColor::warning: return {0xB97F24, 0xD19A3F};
    case ThemeColor::danger: return {0xD6483F, 0xE2655D};
    case ThemeColor::checkerA: return {0xF3F2F0, 0x232326};
    case ThemeColor::checkerB: return {0xDEDCD7, 0x2C2C30};
    }
    // Reached only by a value outside the enum, which gets opaque black in both appearances. With
    // no default case, a compiler can warn about a role left out of the switch.
    return {};
}

QColor Theme::color(ThemeColor color)
{
    return twoTone(color).resolve(instance().isDark());
}

void Theme::setPreference(core::AppAppearance preference)
{
    if (m_preference == preference)
        return;
    m_preference = preference;
    update();
}

void Theme::setPreferenceRaw(const QString& raw)
{
    setPreference(core::appAppearanceFromRaw(raw).value_or(core::AppAppearance::automatic));
}

void Theme::setSystemPrefersDark(std::optional<bool> dark)
{
    if (m_systemPrefersDark == dark)
        return;
    m_systemPrefersDark = dark;
    update();
}

void Theme::update()
{
    bool dark = false;
    switch (m_preference) {
    case core::AppAppearance::light: dark = false; break;
    case core::AppAppearance::dark: dark = true; break;
    // The desktop's preference wins when known, even when it says light; only an empty optional
    // falls back to the palette found at the start.
    case core::AppAppearance::automatic: dark = m_systemPrefersDark.value_or(m_startPaletteDark); break;
    }
    // An unchanged appearance costs nothing once an application is set: going from automatic on a
    // dark desktop to dark restyles nothing. Before that, every call goes on and emits changed().
    if (dark == m_dark && m_application)
        return;
    // Must be stored before the next two calls, since applyNow() and the slots of changed() look
    // colours up through isDark().
    m_dark = dark;
    applyNow();
    emit changed();
}

void Theme::applyTo(QApplication& application, bool withIcon)
{
    m_application = &application;
    // The icon font joins Qt's font database before anything is drawn: registering it later
    // empties the font cache, and every font loaded by then is loaded again.
    Icons::fontFamily();
    // The application takes ownership of the style, and the proxy style takes ownership of the
    // Fusion style it wraps.
    application.setStyle(new ThemeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    if (withIcon && QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(applicationIcon());
    applyNow();
}

// Rebuilds the whole palette and style sheet from the current appearance. The style sheet holds
// finished colour texts, so it has to be made again on each change; its %1 to %7 follow the order
// of the arguments.
void Theme::applyNow()
{
    if (!m_application)
        return;
    QPalette palette;
    palette.setColor(QPalette::Window, color(ThemeColor::panel));
    palette.setColor(QPalette::WindowText, color(ThemeColor::ink));
    palette.setColor(QPalette::Base, color(ThemeColor::card));
    palette.setColor(QPalette::AlternateBase, color(ThemeColor::panelRaised));
    palette.setColor(QPalette::Text, color(ThemeColor::ink));
    palette.setColor(QPalette::PlaceholderText, color(ThemeColor::inkTertiary));
    palette.setColor(QPalette::Button, color(ThemeColor::card));
    palette.setColor(QPalette::ButtonText, color(ThemeColor::ink));
    palette.setColor(QPalette::ToolTipBase, color(ThemeColor::card));
    palette.setColor(QPalette::ToolTipText, color(ThemeColor::ink));
    palette.setColor(QPalette::Highlight, color(ThemeColor::accent));
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::Link, color(ThemeColor::accent));
    palette.setColor(QPalette::Mid, color(ThemeColor::hairlineStrong));
    palette.setColor(QPalette::Midlight, color(ThemeColor::hairline));
    palette.setColor(QPalette::Light, color(ThemeColor::panelRaised));
    palette.setColor(QPalette::Dark, color(ThemeColor::hairlineStrong));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // Setting a role without a group sets it for all groups, so the disabled text colours must
    // come after the general ones or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, color(ThemeColor::inkTertiary));
    m_application->setPalette(palette);

    // Only what the palette cannot say: hairlines, menus and tool tips in the theme's colours.
    m_application->setStyleSheet(QStringLiteral(
        "QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 3px; }"
        "QMenu { background: %2; color: %1; border: 1px solid %3; }"
        "QMenu::item:selected { background: %4; color: white; }"
        "QMenu::item:disabled { color: %5; }"
        "QMenu::separator { height: 1px; background: %6; margin: 4px 8px; }"
        "QToolBar { background: %7; border: none; border-bottom: 1px solid %6; spacing: 6px; }"
        "QSplitter::handle { background: %6; }")
                                      .arg(cssColor(ThemeColor::ink), cssColor(ThemeColor::card),
                                           cssColor(ThemeColor::hairlineStrong), cssColor(ThemeColor::accent),
                                           cssColor(ThemeColor::inkTertiary), cssColor(ThemeColor::hairline),
                                           cssColor(ThemeColor::panelRaised)));
}

QColor themeColor(ThemeColor color, qreal alpha)
{
    QColor c = Theme::color(color);
    // Multiplied, not replaced, so a role keeps its own translucency: accentSoft at 0.5 comes out
    // at 0.06.
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

void repaintWithTheme(QWidget* widget)
{
    // The widget is the receiver, so Qt drops the connection when it is destroyed. QWidget::update
    // has several overloads; the one without arguments repaints the whole widget.
    QObject::connect(&Theme::instance(), &Theme::changed, widget, qOverload<>(&QWidget::update));
}

} // namespace sculptory::ui

#include "moc_Theme.cpp"
