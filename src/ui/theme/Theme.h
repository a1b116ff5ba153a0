#pragma once

#include "core/AppAppearance.h"

#include <QColor>
#include <QObject>

#include <optional>

class QApplication;
class QWidget;

namespace sculptory::ui {

// A colour with one value for the light and one for the dark appearance (0xRRGGBB each).
struct TwoToneColor {
    quint32 light = 0;
    quint32 dark = 0;
    double alpha = 1.0;

    QColor resolve(bool dark) const;
};

// The palette every view draws with.
enum class ThemeColor {
    panel,
    panelRaised,
    inset,
    card,
    hairline,
    hairlineStrong,
    ink,
    inkSecondary,
    inkTertiary,
    accent,
    accentDeep,
    accentSoft,
    success,
    warning,
    danger,
    checkerA,
    checkerB,
};

// The application's appearance: the palette in light and dark, the user's preference
// ("auto", "light", "dark") and, for "auto", the desktop's colour scheme. Views ask it for
// colours when they paint and repaint on `changed`; nothing keeps a resolved colour.
// One instance per process, on the GUI thread.
class Theme : public QObject {
    Q_OBJECT

public:
    static Theme& instance();

    static TwoToneColor twoTone(ThemeColor color);
    // The colour in the appearance now in effect.
    static QColor color(ThemeColor color);

    bool isDark() const { return m_dark; }
    core::AppAppearance preference() const { return m_preference; }
    // The desktop's preference: dark, light, or none known (then the palette Qt started with
    // decides).
    std::optional<bool> systemPrefersDark() const { return m_systemPrefersDark; }

    void setPreference(core::AppAppearance preference);
    // A stored preference text; anything that is no raw value reads as "auto".
    void setPreferenceRaw(const QString& raw);
    void setSystemPrefersDark(std::optional<bool> dark);

    // Installs the palette, style sheet and style on the application, and again on every
    // change of appearance; gives the application its icon when it has none yet, unless
    // `withIcon` is false (the program gives it after its first frame: drawing the icon at
    // every size it offers takes a noticeable part of the start).
    void applyTo(QApplication& application, bool withIcon = true);

signals:
    void changed();

private:
    Theme();
    void update();
    void applyNow();

    core::AppAppearance m_preference = core::AppAppearance::automatic;
    std::optional<bool> m_systemPrefersDark;
    bool m_startPaletteDark = false;
    bool m_dark = false;
    QApplication* m_application = nullptr;
};

// `Theme::color(color)` with its opacity multiplied by `alpha`.
QColor themeColor(ThemeColor color, qreal alpha = 1.0);

// Repaints `widget` whenever the appearance changes: for widgets that look their colours up
// while painting.
void repaintWithTheme(QWidget* widget);

} // namespace sculptory::ui
