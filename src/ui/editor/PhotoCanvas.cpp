/*
 * Paints a checkerboard with either the fitted photo or a note over it, then a border on top. The
 * setters only store values and request a repaint; the scaled copy is made in paintEvent when
 * missing and thrown away when the image or the widget's size changes.
 */
#include "ui/editor/PhotoCanvas.h"

#include "ui/editor/EditorWidgets.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QPainter>
#include <QPainterPath>

namespace sculptory::ui::editor {

namespace {

constexpr qreal kInset = 14;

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
    // The key identifies shared pixel data, not content: a copy of the same QImage is skipped,
    // while an identical picture decoded again counts as new.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_scaled = QPixmap();
    update();
}

void PhotoCanvas::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    update();
}

QRectF PhotoCanvas::imageRect() const
{
    const QRectF room = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    return fittedRect(m_image.size(), room);
}

void PhotoCanvas::resizeEvent(QResizeEvent*)
{
    m_scaled = QPixmap();
}

void PhotoCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    // The half-pixel inset puts the one pixel wide border on whole pixels.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.save();
    painter.setClipPath(frame);
    Checkerboard::paint(painter, rect(), 9);

    if (m_mode == Mode::removingBackground) {
        painter.setPen(Theme::color(ThemeColor::inkSecondary));
        QFont font = this->font();
        setTextSize(font, 12);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Removing background\u2026"));
    } else if (!m_image.isNull()) {
        const QRectF target = imageRect();
        // The copy is made in device pixels: a 300 × 200 target at a ratio of 2 needs 600 × 400.
        const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
        if (m_scaled.isNull() && !pixels.isEmpty()) {
            m_scaled = QPixmap::fromImage(m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(devicePixelRatioF());
        }
        painter.drawPixmap(target, m_scaled, QRectF(QPointF(0, 0), m_scaled.size()));
    }
    // Lifts the rounded clip so that it does not cut into the border.
    painter.restore();
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.drawPath(frame);
}

} // namespace sculptory::ui::editor

#include "moc_PhotoCanvas.cpp"
