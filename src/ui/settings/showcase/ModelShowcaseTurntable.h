#pragma once

// A compact turntable of one engine's showcase examples, for the engine rows and the engine
// details sheet: the turning model in a dark rounded viewport with a caption beneath. With
// two or more examples it moves to the next every 5 seconds and on a click.

#include "ui/settings/showcase/ShowcaseExample.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace sculptory::ui::showcase {

class ShowcaseImageCache;

class ModelShowcaseTurntable : public QWidget {
    Q_OBJECT
public:
    // `height` is the viewport's height in points; `compactCaption` ends the caption with a
    // full stop instead of the sentence about where the result was made.
    ModelShowcaseTurntable(std::vector<ShowcaseExample> examples, int height, bool compactCaption,
                           QWidget* parent = nullptr, ShowcaseImageCache* cache = nullptr);

    const std::vector<ShowcaseExample>& examples() const { return m_examples; }
    // Its creator may hand it another list; the example shown keeps its place in the list.
    void setExamples(std::vector<ShowcaseExample> examples);
    int index() const { return m_index; }
    // The example at `index` when it lies within the list, else the first, else none.
    std::optional<ShowcaseExample> current() const;
    QString caption() const;
    static QString captionFor(const ShowcaseExample& example, bool compact);

    // The next example, with two or more (the timer's and the click's step).
    void advance();

    QWidget* viewport() const;
    int pictureSide() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Viewport;
    void refresh();

    std::vector<ShowcaseExample> m_examples;
    int m_height;
    bool m_compactCaption;
    int m_index = 0;
    std::optional<ShowcaseExample> m_previous; // fading out
    ShowcaseImageCache& m_cache;
    Viewport* m_viewport;
    QLabel* m_caption;
    QTimer* m_frameTimer;
    QTimer* m_advanceTimer;
    QVariantAnimation* m_fade;
};

} // namespace sculptory::ui::showcase
