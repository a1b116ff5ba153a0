#pragma once

// The greeting that can open the walkthrough: the mark fades in and turns, then the title,
// the subtitle and "Get Started" fade in. "Get Started" (or Return) runs the action its
// creator gave; everything else about leaving is the walkthrough's.

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace sculptory::ui::onboarding {

class IcosahedronMark;

// How the splash appears, with and without the desktop's wish for reduced motion.
struct SplashTimings {
    int markMilliseconds;      // the mark fades in and grows, easing out
    int textDelayMilliseconds; // then the title, subtitle and button start to fade in
    int textMilliseconds;      // over this long, easing out
    bool spin;                 // the mark turns
    friend bool operator==(const SplashTimings&, const SplashTimings&) = default;
};
SplashTimings splashTimings(bool reduceMotion);

// How the splash learns the desktop's wish for reduced motion (the theme's reader of the
// portal, MotionPreference.h, by default); tests give their own. `done` runs once on
// `context`'s thread.
using ReduceMotionReader = std::function<void(QObject* context, std::function<void(bool reduce)> done)>;
ReduceMotionReader& reduceMotionReader();

class WelcomeSplashView : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeSplashView(std::function<void()> onGetStarted, QWidget* parent = nullptr);
    ~WelcomeSplashView() override;

    // Whether OpenGL 3.3 can draw the mark; the mark waits for this answer, and without
    // graphics the splash shows its texts and button alone.
    void setGraphicsAvailable(bool available);

    // None until the desktop has answered (or has been waited for long enough).
    std::optional<bool> reduceMotion() const { return m_reduceMotion; }
    bool markVisible() const { return m_markVisible; }
    bool buttonVisible() const { return m_buttonVisible; }
    // How far the two steps of the appearance have come, 0 to 1.
    double markProgress() const;
    double textProgress() const;

    IcosahedronMark* mark() const { return m_mark; }
    QAbstractButton* getStartedButton() const { return m_getStarted; }

signals:
    // The appearance sequence has been started (both steps at once).
    void appearanceStarted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void motionKnown(bool reduce);
    void makeMark();
    void startAppearance();
    void setTextProgress(double progress);

    std::function<void()> m_onGetStarted;
    std::optional<bool> m_reduceMotion;
    std::optional<bool> m_graphics;
    double m_markProgress = 0;
    bool m_markVisible = false;
    bool m_buttonVisible = false;
    bool m_shown = false;

    QWidget* m_markHolder;
    IcosahedronMark* m_mark = nullptr;
    QWidget* m_texts;
    QGraphicsOpacityEffect* m_textsOpacity;
    QWidget* m_buttonHolder;
    QAbstractButton* m_getStarted;
    QGraphicsOpacityEffect* m_buttonOpacity;
    double m_textProgress = 0;
};

} // namespace sculptory::ui::onboarding
