/*
 * Makes plain QLabels that keep to a theme colour. Text labels carry the colour in their palette,
 * which setThemeColor writes again at each theme change; icon labels look their symbol up while
 * painting and need just a repaint.
 */
#include "ui/theme/ThemedLabels.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace sculptory::ui {

QLabel* themedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(pointFont(pointSize, weight));
    setThemeColor(label, color);
    return label;
}

namespace {

class IconLabel : public QLabel {
public:
    IconLabel(QString symbol, ThemeColor color, int side, QWidget* parent)
        : QLabel(parent), m_symbol(std::move(symbol)), m_color(color), m_side(side)
    {
        setMinimumSize(side, side);
        repaintWithTheme(this);
    }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A horizontal alignment set on the label places the square; without one it is centred.
        // With a side of 16 in a label 40 wide, AlignLeft puts it at x 0 in a left-to-right layout
        // and AlignHCenter at x 12.
        const QRect square = QStyle::alignedRect(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask
                                                                        ? alignment() | Qt::AlignVCenter
                                                                        : Qt::AlignCenter,
                                                 QSize(m_side, m_side), rect());
        Icons::icon(m_symbol, m_color).paint(&painter, square);
    }

private:
    QString m_symbol;
    ThemeColor m_color;
    int m_side;
};

} // namespace

QLabel* iconLabel(const QString& symbol, ThemeColor color, int side, QWidget* parent)
{
    return new IconLabel(symbol, color, side, parent);
}

void setThemeColor(QLabel* label, ThemeColor color)
{
    // The colour is kept on the label and one connection per label follows the theme, so a
    // label coloured again and again (a row enabled and disabled) gathers no connections.
    static constexpr const char* colorKey = "sculptoryThemeColor";
    // Must be read before the property is written, or every label would seem to be following
    // already and none would be connected.
    const bool following = label->property(colorKey).isValid();
    label->setProperty(colorKey, int(color));
    // Reads the colour from the property at each call, so the connection made for the first colour
    // also serves later ones. The label is its context, which ends the connection when the label
    // is destroyed.
    const auto apply = [label] {
        const QColor shade = Theme::color(ThemeColor(label->property(colorKey).toInt()));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, shade);
        palette.setColor(QPalette::Text, shade);
        label->setPalette(palette);
    };
    apply();
    if (!following)
        QObject::connect(&Theme::instance(), &Theme::changed, label, apply);
}

} // namespace sculptory::ui
