#pragma once

#include "ui/theme/Theme.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace sculptory::ui {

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

} // namespace sculptory::ui
