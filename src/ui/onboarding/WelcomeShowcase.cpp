#include "ui/onboarding/WelcomeShowcase.h"

#include <QDateTime>
#include <QMatrix4x4>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <cmath>

namespace sculptory::ui::onboarding {

namespace {

constexpr float kPhi = 1.618034f;

const std::array<QVector3D, 12>& corners()
{
    static const std::array<QVector3D, 12> points = [] {
        std::array<QVector3D, 12> raw{QVector3D(-1, kPhi, 0), QVector3D(1, kPhi, 0),   QVector3D(-1, -kPhi, 0),
                                      QVector3D(1, -kPhi, 0), QVector3D(0, -1, kPhi),   QVector3D(0, 1, kPhi),
                                      QVector3D(0, -1, -kPhi), QVector3D(0, 1, -kPhi),  QVector3D(kPhi, 0, -1),
                                      QVector3D(kPhi, 0, 1),  QVector3D(-kPhi, 0, -1), QVector3D(-kPhi, 0, 1)};
        for (QVector3D& point : raw)
            point.normalize();
        return raw;
    }();
    return points;
}

constexpr std::array<std::array<int, 3>, 20> kFaces{{{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                     {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                     {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                     {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}}};

} // namespace

WelcomeShowcase::WelcomeShowcase(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setMinimumSize(sizeHint());
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_timer->start();
}

void WelcomeShowcase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const float turn = float(frameAt(QDateTime::currentMSecsSinceEpoch())) / 72.0f * 360.0f;
    QMatrix4x4 orientation;
    orientation.rotate(-0.32f * 57.29578f, 1, 0, 0);
    orientation.rotate(0.4f * 57.29578f + turn, 0, 1, 0);
    const QVector3D key = QVector3D(0.3f, 0.75f, 0.6f).normalized();
    const QVector3D fill = QVector3D(-0.5f, -0.55f, 0.65f).normalized();
    const QColor base(0x2f, 0x7c, 0xf6);
    const float scale = float(std::min(width(), height())) * 0.42f;
    const QPointF centre(width() / 2.0, height() / 2.0);

    struct Facet {
        QPolygonF outline;
        float depth;
        QColor colour;
    };
    std::vector<Facet> facets;
    for (const auto& face : kFaces) {
        std::array<QVector3D, 3> p{};
        for (int i = 0; i < 3; ++i)
            p[i] = orientation.map(corners()[face[i]]);
        const QVector3D normal = QVector3D::crossProduct(p[1] - p[0], p[2] - p[0]).normalized();
        if (normal.z() <= 0)
            continue; // faces away from the orthographic camera
        const float light = 0.26f + 0.75f * std::max(0.0f, QVector3D::dotProduct(normal, key))
            + 0.26f * std::max(0.0f, QVector3D::dotProduct(normal, fill));
        QColor colour = base;
        colour.setRgbF(std::min(1.0f, float(base.redF()) * light), std::min(1.0f, float(base.greenF()) * light),
                       std::min(1.0f, float(base.blueF()) * light));
        QPolygonF outline;
        for (const QVector3D& point : p)
            outline << centre + QPointF(point.x() * scale, -point.y() * scale);
        facets.push_back({outline, (p[0].z() + p[1].z() + p[2].z()) / 3, colour});
    }
    std::sort(facets.begin(), facets.end(), [](const Facet& a, const Facet& b) { return a.depth < b.depth; });
    for (const Facet& facet : facets) {
        painter.setPen(QPen(facet.colour, 0.8));
        painter.setBrush(facet.colour);
        painter.drawPolygon(facet.outline);
    }
}

} // namespace sculptory::ui::onboarding
