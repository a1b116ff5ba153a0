/*
 * Draws three small load graphs, for RAM, CPU and GPU, each with its current reading, above a
 * short note. A change signal from either monitor leads to one refresh, which reads both monitors
 * afresh and hands each graph its whole series, so nothing is appended here and the order of the
 * signals doesn't matter. Each graph scales itself to its own peak, so heights can't be compared
 * from one graph to another.
 */
#include "ui/utility/activity/ResourceGraphsView.h"

#include "ui/utility/activity/ActivityWidgets.h"

#include "app/system/ResourceMonitor.h"
#include "app/system/SystemLoadMonitor.h"
#include "core/Formatting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace sculptory::ui {

namespace resourcegraphs {

// The value at the graph's upper edge, 15 % above the peak: a peak of 80 gives 92. Treating peaks
// below 1 as 1 keeps the result above zero, so the painter can divide by it and a series of zeros
// lies flat along the bottom.
double top(const QList<double>& values)
{
    if (values.isEmpty())
        return 1.15;
    const double peak = *std::max_element(values.begin(), values.end());
    return std::max(1.0, peak) * 1.15;
}

QString valueText(std::optional<int> percent)
{
    // A dash where there is no reading yet.
    return percent ? QString::number(*percent) + QLatin1Char('%') : QStringLiteral("\u2013");
}

QString note(std::optional<std::int64_t> engineMemoryBytes)
{
    QString text = QStringLiteral("This computer, sampled every 2 s. GPU is whole system.");
    if (engineMemoryBytes)
        text += QStringLiteral(" This generation is using ") + core::formatByteCount(*engineMemoryBytes) + QLatin1Char('.');
    return text;
}

} // namespace resourcegraphs

Sparkline::Sparkline(ThemeColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintWithTheme(this);
}

void Sparkline::setValues(QList<double> values)
{
    m_values = std::move(values);
    update();
}

void Sparkline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    QPainterPath clip;
    clip.addRoundedRect(area, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(area, Theme::color(ThemeColor::inset));
    // Without samples only the empty rounded box shows; the code below needs at least one value.
    if (m_values.isEmpty())
        return;
    const double top = resourcegraphs::top(m_values);
    const qsizetype n = m_values.size();
    const auto point = [&](qsizetype i) {
        // The first value sits at the left edge and the last at the right: five across 282 pixels
        // stand 70.5 apart. A single value would divide by zero, so it gets the middle, and its
        // height becomes a level line over the full width below.
        const double x = n == 1 ? area.width() / 2 : area.width() * double(i) / double(n - 1);
        return QPointF(x, area.height() * (1.0 - m_values[i] / top));
    };
    QPainterPath line;
    line.moveTo(n == 1 ? QPointF(0, point(0).y()) : point(0));
    for (qsizetype i = 1; i < n; ++i)
        line.lineTo(point(i));
    if (n == 1)
        line.lineTo(area.width(), point(0).y());
    // The area under the line: down from its last point to the bottom edge, back to below its
    // first point, then closed.
    QPainterPath fill = line;
    fill.lineTo(line.currentPosition().x(), area.height());
    fill.lineTo(line.elementAt(0).x, area.height());
    fill.closeSubpath();
    QColor shade = Theme::color(m_color);
    shade.setAlphaF(0.22);
    painter.fillPath(fill, shade);
    painter.setPen(QPen(Theme::color(m_color), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
}

ResourceGraphsView::ResourceGraphsView(app::SystemLoadMonitor& systemLoad, app::ResourceMonitor& resources, QWidget* parent)
    : QWidget(parent)
    , m_systemLoad(systemLoad)
    , m_resources(resources)
{
    setObjectName(QStringLiteral("resourceGraphs"));
    setFixedWidth(310);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    // addGraph() appends to layout(), so the column has to be in place already; the order of these
    // calls is the order from top to bottom.
    m_ram = addGraph(QStringLiteral("RAM"), ThemeColor::accent);
    m_cpu = addGraph(QStringLiteral("CPU"), ThemeColor::success);
    m_gpu = addGraph(QStringLiteral("GPU"), ThemeColor::warning);
    auto* note = new ThemedLabel(QString(), pixelFont(9, QFont::Normal, true), ThemeColor::inkTertiary, this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    m_note = note;
    column->addWidget(note);
    connect(&systemLoad, &app::SystemLoadMonitor::historyChanged, this, &ResourceGraphsView::refresh);
    connect(&systemLoad, &app::SystemLoadMonitor::loadChanged, this, &ResourceGraphsView::refresh);
    connect(&resources, &app::ResourceMonitor::historyChanged, this, &ResourceGraphsView::refresh);
    connect(&resources, &app::ResourceMonitor::snapshotChanged, this, &ResourceGraphsView::refresh);
    // Shows what the monitors already hold instead of waiting for the first signal.
    refresh();
}

ResourceGraphsView::Graph ResourceGraphsView::addGraph(const QString& title, ThemeColor color)
{
    auto* box = new QWidget(this);
    box->setObjectName(title);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(title, pixelFont(11, QFont::DemiBold), ThemeColor::ink, box));
    header->addStretch(1);
    auto* value = new ThemedLabel(QString(), pixelFont(10.5, QFont::Normal, true), ThemeColor::inkTertiary, box);
    // The boxes share the same child names, so a search for one graph's parts has to start from
    // its box, which is named after the title.
    value->setObjectName(QStringLiteral("value"));
    header->addWidget(value);
    column->addLayout(header);
    auto* chart = new Sparkline(color, box);
    chart->setObjectName(QStringLiteral("chart"));
    column->addWidget(chart);
    static_cast<QVBoxLayout*>(layout())->addWidget(box);
    return {value, chart, box};
}

void ResourceGraphsView::refresh()
{
    QList<double> ram;
    QList<double> cpu;
    for (const app::SystemLoadMonitor::Load& load : m_systemLoad.history()) {
        ram.append(load.memoryPercent);
        cpu.append(load.cpuPercent);
    }
    QList<double> gpu;
    // A sample without a GPU reading is drawn as 0 to keep its place in the series, while the text
    // beside the title shows a dash when the current reading is missing.
    for (const app::ResourceSnapshot& sample : m_resources.history())
        gpu.append(sample.gpuPercent.value_or(0));
    const auto& load = m_systemLoad.load();
    const auto& snapshot = m_resources.snapshot();
    const auto set = [](Graph& graph, const QString& title, QList<double> values, const QString& text) {
        graph.chart->setValues(std::move(values));
        graph.value->setText(text);
        // Puts title and reading together for screen readers, such as RAM: 42%.
        graph.box->setAccessibleName(title + QStringLiteral(": ") + text);
    };
    set(m_ram, QStringLiteral("RAM"), ram, resourcegraphs::valueText(load ? std::optional(load->memoryPercent) : std::nullopt));
    set(m_cpu, QStringLiteral("CPU"), cpu, resourcegraphs::valueText(load ? std::optional(load->cpuPercent) : std::nullopt));
    set(m_gpu, QStringLiteral("GPU"), gpu, resourcegraphs::valueText(snapshot ? snapshot->gpuPercent : std::nullopt));
    // Until there is a snapshot, the note leaves out the generation's memory.
    m_note->setText(resourcegraphs::note(snapshot ? std::optional(snapshot->engineMemoryBytes) : std::nullopt));
}

} // namespace sculptory::ui

#include "moc_ResourceGraphsView.cpp"
