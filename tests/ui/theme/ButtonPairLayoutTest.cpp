// The button pairs of the setup page's cards (the theme's pair layout): equal halves, a half
// that grows for a longer label, and stacked at the full width when both cannot fit on one line.

#include "ui/theme/ButtonPairLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace sculptory::ui {
namespace {

// A button that wants `hint` pixels and can do with `least`.
class Sized final : public QWidget {
public:
    Sized(int hint, int least, QWidget* parent) : QWidget(parent), m_hint(hint), m_least(least) {}
    QSize sizeHint() const override { return {m_hint, 28}; }
    QSize minimumSizeHint() const override { return {m_least, 28}; }

private:
    int m_hint;
    int m_least;
};

struct PairCase {
    const char* name;
    int width;
    int firstLeast;
    int secondLeast;
    QRect first;
    QRect second;
    int height;
};

TEST(ButtonPairLayout, SharesStretchesOrStacks)
{
    const PairCase cases[] = {
        {"equal halves", 244, 100, 90, {0, 0, 119, 28}, {125, 0, 119, 28}, 28},
        {"the longer label takes from the shorter", 238, 120, 100, {0, 0, 120, 28}, {126, 0, 112, 28}, 28},
        {"exactly fits", 206, 100, 100, {0, 0, 100, 28}, {106, 0, 100, 28}, 28},
        {"stacked when both cannot fit", 205, 100, 100, {0, 0, 205, 28}, {0, 34, 205, 28}, 62},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* layout = new ButtonPairLayout(6);
        host.setLayout(layout);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* first = new Sized(c.firstLeast + 20, c.firstLeast, &host);
        auto* second = new Sized(c.secondLeast + 20, c.secondLeast, &host);
        layout->addWidget(first);
        layout->addWidget(second);
        EXPECT_EQ(layout->heightForWidth(c.width), c.height);
        layout->setGeometry(QRect(0, 0, c.width, layout->heightForWidth(c.width)));
        EXPECT_EQ(first->geometry(), c.first);
        EXPECT_EQ(second->geometry(), c.second);
    }
}

} // namespace
} // namespace sculptory::ui
