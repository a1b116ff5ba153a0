#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace sculptory::ui {

// The softly moving coloured field behind the generator's pages. Its tint and strength follow
// the mood of the generation; when the desktop asks for less motion (MotionPreference) a
// still radial glow in the same colour takes its place. It never takes a click: everything
// under it stays reachable.
class AmbientBackdrop : public QWidget {
    Q_OBJECT

public:
    enum class Mood { idle, generating, success, failure };

    struct Look {
        float red = 0;
        float green = 0;
        float blue = 0;
        float intensity = 0;
    };
    // The mood's tint and its intensity, 1.9 times stronger on a dark appearance.
    static Look look(Mood mood, bool dark);
    // The field's clock: seconds of the current UTC day (seconds since 2001-01-01 00:00 UTC
    // taken modulo one day), small enough for a 32-bit float.
    static float timeArgument(const QDateTime& now);
    // The colour of the field at (x, y) of a `width` × `height` area at time `t`, over clear.
    static QColor fieldColor(float x, float y, float width, float height, float t, const Look& look);

    explicit AmbientBackdrop(Mood mood, QWidget* parent = nullptr);

    Mood mood() const { return m_mood; }
    void setMood(Mood mood);
    bool reduceMotion() const { return m_reduceMotion; }
    // Follows the desktop's wish; set here, it holds until the desktop's changes next.
    void setReduceMotion(bool reduce);
    // The field redraws ten times a second while it is shown, motion is allowed and a
    // generation runs (the generating mood); otherwise it keeps still.
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    Mood m_mood;
    bool m_reduceMotion = false;
    QTimer m_timer;
    QImage m_field; // drawn small, then scaled up
};

} // namespace sculptory::ui
