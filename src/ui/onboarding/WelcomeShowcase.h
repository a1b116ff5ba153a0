#pragma once

// The welcome step's mark: the blue icosahedron turning slowly, lit by a key and a fill light
// and drawn flat-shaded, at 20 frames a second from the wall clock.

#include <QWidget>

class QTimer;

namespace sculptory::ui::onboarding {

class WelcomeShowcase : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeShowcase(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {260, 200}; }
    // The turntable frame shown now: whole twentieths of a second, modulo 72.
    static int frameAt(qint64 msecsSinceEpoch) { return int((msecsSinceEpoch / 50) % 72); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
};

} // namespace sculptory::ui::onboarding
