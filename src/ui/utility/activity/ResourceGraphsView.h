#pragma once

#include "ui/theme/Theme.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;

namespace sculptory::app {
class ResourceMonitor;
class SystemLoadMonitor;
}

namespace sculptory::ui {

namespace resourcegraphs {

// The top of a chart's vertical range: the peak (at least 1) with 15 % of headroom.
double top(const QList<double>& values);
// "42%", or the placeholder "–" without a reading.
QString valueText(std::optional<int> percent);
// The note under the charts, naming the running engine's memory when there is a reading.
QString note(std::optional<std::int64_t> engineMemoryBytes);

} // namespace resourcegraphs

// A 52-pixel area-and-line chart of one series, oldest sample at the left.
class Sparkline : public QWidget {
    Q_OBJECT

public:
    Sparkline(ThemeColor color, QWidget* parent = nullptr);
    void setValues(QList<double> values);
    const QList<double>& values() const { return m_values; }
    QSize sizeHint() const override { return {282, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_color;
    QList<double> m_values;
};

// RAM, CPU and GPU use as three live charts with a note on the running engine's memory,
// redrawn whenever either monitor publishes.
class ResourceGraphsView : public QWidget {
    Q_OBJECT

public:
    ResourceGraphsView(app::SystemLoadMonitor& systemLoad, app::ResourceMonitor& resources, QWidget* parent = nullptr);

    void refresh();

private:
    struct Graph {
        QLabel* value;
        Sparkline* chart;
        QWidget* box;
    };
    Graph addGraph(const QString& title, ThemeColor color);

    app::SystemLoadMonitor& m_systemLoad;
    app::ResourceMonitor& m_resources;
    Graph m_ram;
    Graph m_cpu;
    Graph m_gpu;
    QLabel* m_note;
};

} // namespace sculptory::ui
