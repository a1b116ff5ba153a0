#pragma once

// The welcome step's showcase: a source photograph beside the model turning on a dark tile,
// for each example of the gallery in turn (a new one every 5 seconds, or the one whose dot is
// clicked), with the example's caption beneath. The pictures are drawn by our own renderer
// in the background; until an example's turn is ready its tile shows a quiet progress ring.

#include "ui/settings/showcase/ShowcaseExample.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace sculptory::ui::showcase {
class ShowcaseImageCache;
}

namespace sculptory::ui::onboarding {

class WelcomeShowcase : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeShowcase(QWidget* parent = nullptr, showcase::ShowcaseImageCache* cache = nullptr);

    // The turntable frame shown now: whole twentieths of a second, modulo 72.
    static int frameAt(qint64 msecsSinceEpoch);

    const std::vector<showcase::ShowcaseExample>& examples() const { return m_examples; }
    int index() const { return m_index; }
    const showcase::ShowcaseExample& current() const { return m_examples[std::size_t(m_index)]; }
    QString caption() const;
    // Shows example `index` (a dot's click); the 5-second period runs on undisturbed.
    void select(int index);
    // The next example, after the last the first (the timer's step).
    void advance();

    // The pixel side of the pictures in the tiles.
    int pictureSide() const;
    QWidget* pair() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Pair;
    class Dot;
    void present(int index);

    std::vector<showcase::ShowcaseExample> m_examples;
    int m_index = 0;
    std::optional<int> m_previous; // fading out
    showcase::ShowcaseImageCache& m_cache;
    Pair* m_pair;
    std::vector<Dot*> m_dots;
    QLabel* m_caption;
    QTimer* m_frameTimer;
    QTimer* m_advanceTimer;
    QVariantAnimation* m_fade;
};

} // namespace sculptory::ui::onboarding
