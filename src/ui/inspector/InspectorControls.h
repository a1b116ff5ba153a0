#pragma once

#include "ui/shell/theme/Theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QVariant>
#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace sculptory::ui {

// A row of segments in one rounded, inset container; the segment whose value equals the
// selection is filled with the accent. A click writes that segment's value (also when it
// is already selected) and reports it. The choice lives with the caller.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QVariant value;
        QString title;
        QString icon; // symbol name; empty: none
    };

    SegmentedControl(std::vector<Item> items, bool compact, QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    const std::vector<Item>& items() const { return m_items; }
    // The segment's rectangle, for tests and clicks.
    QRect segmentRect(int index) const;
    int selectedIndex() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont titleFont() const;

    std::vector<Item> m_items;
    bool m_compact;
    QVariant m_selection;
};

// A full-width field showing the current choice's title and a chevron; a click opens a list
// under it with the current choice checked; a row click writes that value and closes it.
class DropdownField : public QAbstractButton {
    Q_OBJECT

public:
    struct Option {
        QVariant value;
        QString title;
    };

    DropdownField(std::vector<Option> options, QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    QString currentTitle() const;
    bool isOpen() const { return m_popup != nullptr; }
    // The list while it is open.
    QWidget* popup() const { return m_popup; }

    QSize sizeHint() const override;

signals:
    void activated(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleList();

    std::vector<Option> m_options;
    QVariant m_selection;
    QWidget* m_popup = nullptr;
};

// The scrolling body of one inspector tab with a footer pinned under it; the scrolling part
// fades out over its top and bottom 22 points.
class InspectorPane : public QWidget {
    Q_OBJECT

public:
    explicit InspectorPane(QWidget* parent = nullptr);

    QVBoxLayout* content() const { return m_content; }
    QVBoxLayout* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Drops every child of the content (the tab rebuilds its content on a change).
    void clearContent();

private:
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    QVBoxLayout* m_footer = nullptr;
};

// A titled group: an upper-case caption over its content.
class InspectorSection : public QWidget {
    Q_OBJECT

public:
    explicit InspectorSection(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }

private:
    QVBoxLayout* m_content = nullptr;
};

// A rounded, outlined card that stacks its content.
class InspectorCard : public QFrame {
    Q_OBJECT

public:
    explicit InspectorCard(QWidget* parent = nullptr, int margin = 12, int spacing = 8, qreal radius = 10);
    QVBoxLayout* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content = nullptr;
    qreal m_radius;
};

// A caption with a read-out over a small slider bound to a real number. The read-out shows
// value × scale through a printf-style format, always with a decimal point.
class SliderRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSteps = 1000;

    SliderRow(const QString& title, double minimum, double maximum, const char* format, double scale = 1,
              QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    QString readout() const;
    QSlider* slider() const { return m_slider; }
    // Moves the slider as a drag would, to `value` (clamped to the range).
    void slideTo(double value);

    static QString format(const char* format, double value);

signals:
    void valueEdited(double value);

private:
    void refresh();

    double m_minimum;
    double m_maximum;
    const char* m_format;
    double m_scale;
    double m_value = 0;
    QLabel* m_readout = nullptr;
    QSlider* m_slider = nullptr;
};

// A small on/off switch tinted with the accent.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A title, a flexible space and a switch.
class ToggleRow : public QWidget {
    Q_OBJECT

public:
    ToggleRow(const QString& title, QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return m_toggle; }

private:
    ToggleSwitch* m_toggle = nullptr;
};

// A label drawn in one theme colour at a point size, following changes of appearance.
QLabel* themedLabel(const QString& text, qreal pointSize, ThemeColor color, QFont::Weight weight = QFont::Normal,
                    QWidget* parent = nullptr);
// A label showing one symbol in a theme colour, `side` points square, drawn afresh at each
// paint so that it follows changes of appearance.
QLabel* iconLabel(const QString& symbol, ThemeColor color, int side, QWidget* parent = nullptr);
// Gives an existing label a theme colour that follows changes of appearance.
void setThemeColor(QLabel* label, ThemeColor color);

} // namespace sculptory::ui
