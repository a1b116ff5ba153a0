#include "ui/editor/PhotoCanvas.h"

#include "ui/editor/EditorWidgets.h"
#include "ui/shell/theme/SmallViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sculptory::ui::editor {

namespace {

constexpr qreal kInset = 14;
constexpr qreal kHandle = 12;
constexpr double kMinimumSide = 0.06;

} // namespace

PhotoCanvas::PhotoCanvas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("photoCanvas"));
    setMinimumSize(240, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    repaintWithTheme(this);
}

void PhotoCanvas::setImage(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void PhotoCanvas::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    setCursor(mode == Mode::crop ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void PhotoCanvas::setCropRect(const QRectF& rect)
{
    if (rect == m_cropRect)
        return;
    m_cropRect = rect;
    update();
}

QRectF PhotoCanvas::imageRect() const
{
    const QRectF room = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    return fittedRect(m_image.size(), room);
}

QRectF PhotoCanvas::cropInWidget() const
{
    const QRectF image = imageRect();
    return QRectF(image.left() + m_cropRect.x() * image.width(), image.top() + m_cropRect.y() * image.height(),
                  m_cropRect.width() * image.width(), m_cropRect.height() * image.height());
}

void PhotoCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.save();
    painter.setClipPath(frame);
    Checkerboard::paint(painter, rect(), 9);

    if (m_mode == Mode::removingBackground) {
        painter.setPen(Theme::color(ThemeColor::inkSecondary));
        QFont font = this->font();
        font.setPointSizeF(12);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Removing background\u2026"));
    } else if (!m_image.isNull()) {
        const QRectF target = imageRect();
        painter.drawImage(target, m_image);
        if (m_mode == Mode::crop) {
            const QRectF crop = cropInWidget();
            QPainterPath outside;
            outside.setFillRule(Qt::OddEvenFill);
            outside.addRect(target);
            outside.addRect(crop);
            painter.fillPath(outside, QColor(0, 0, 0, 120));
            painter.setPen(QPen(Qt::white, 1.5));
            painter.drawRect(crop);
            // Thirds.
            painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
            for (int i = 1; i < 3; ++i) {
                const qreal x = crop.left() + crop.width() * i / 3;
                const qreal y = crop.top() + crop.height() * i / 3;
                painter.drawLine(QPointF(x, crop.top()), QPointF(x, crop.bottom()));
                painter.drawLine(QPointF(crop.left(), y), QPointF(crop.right(), y));
            }
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            for (const QPointF& corner : {crop.topLeft(), crop.topRight(), crop.bottomLeft(), crop.bottomRight()})
                painter.drawEllipse(corner, kHandle / 2, kHandle / 2);
        }
    }
    painter.restore();
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.drawPath(frame);
}

void PhotoCanvas::mousePressEvent(QMouseEvent* event)
{
    if (m_mode != Mode::crop || m_image.isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QRectF crop = cropInWidget();
    const QPointF at = event->position();
    const auto near = [&](const QPointF& corner) { return QLineF(at, corner).length() <= kHandle; };
    if (near(crop.topLeft()))
        m_drag = Drag::topLeft;
    else if (near(crop.topRight()))
        m_drag = Drag::topRight;
    else if (near(crop.bottomLeft()))
        m_drag = Drag::bottomLeft;
    else if (near(crop.bottomRight()))
        m_drag = Drag::bottomRight;
    else if (crop.contains(at))
        m_drag = Drag::move;
    else
        m_drag = Drag::none;
    m_dragStart = at;
    m_rectAtStart = m_cropRect;
}

void PhotoCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == Drag::none)
        return;
    const QRectF image = imageRect();
    if (image.isEmpty())
        return;
    const double dx = (event->position().x() - m_dragStart.x()) / image.width();
    const double dy = (event->position().y() - m_dragStart.y()) / image.height();
    QRectF next = m_rectAtStart;
    if (m_drag == Drag::move) {
        next.moveLeft(std::clamp(m_rectAtStart.left() + dx, 0.0, 1.0 - m_rectAtStart.width()));
        next.moveTop(std::clamp(m_rectAtStart.top() + dy, 0.0, 1.0 - m_rectAtStart.height()));
    } else {
        double left = m_rectAtStart.left(), top = m_rectAtStart.top();
        double right = m_rectAtStart.right(), bottom = m_rectAtStart.bottom();
        const bool movesLeft = m_drag == Drag::topLeft || m_drag == Drag::bottomLeft;
        const bool movesTop = m_drag == Drag::topLeft || m_drag == Drag::topRight;
        if (movesLeft)
            left = std::clamp(left + dx, 0.0, right - kMinimumSide);
        else
            right = std::clamp(right + dx, left + kMinimumSide, 1.0);
        if (movesTop)
            top = std::clamp(top + dy, 0.0, bottom - kMinimumSide);
        else
            bottom = std::clamp(bottom + dy, top + kMinimumSide, 1.0);
        if (m_square) {
            // Equal sides in pixels: the smaller one wins, pinned at the fixed corner.
            const double side = std::min((right - left) * m_image.width(), (bottom - top) * m_image.height());
            const double w = side / m_image.width();
            const double h = side / m_image.height();
            if (movesLeft)
                left = right - w;
            else
                right = left + w;
            if (movesTop)
                top = bottom - h;
            else
                bottom = top + h;
        }
        next = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    if (next != m_cropRect) {
        m_cropRect = next;
        update();
        emit cropRectChanged(m_cropRect);
    }
}

void PhotoCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag = Drag::none;
    QWidget::mouseReleaseEvent(event);
}

} // namespace sculptory::ui::editor
