/*
 * Paints the pieces of the Activity rows and loads their thumbnails in the background. A thumbnail
 * uses its ready picture, else the shared cache, else a decode on the global thread pool whose
 * result returns to the GUI thread, enters the cache and triggers a repaint. The cache is touched
 * only on the GUI thread, so it needs no lock. The bar, spinner and row button redraw from small
 * states of their own.
 */
#include "ui/utility/activity/ActivityWidgets.h"

#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace sculptory::ui::activity {

namespace {

QImage downscaled(const QImage& image)
{
    if (image.isNull())
        return {};
    // A small image is not enlarged; one of 512 × 256 becomes 128 × 64.
    if (std::max(image.width(), image.height()) <= ActivityThumb::kMaxPixels)
        return image;
    return image.scaled(ActivityThumb::kMaxPixels, ActivityThumb::kMaxPixels, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

void drawSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color, qreal pixelSize)
{
    painter.setPen(color);
    Icons::paintSymbol(painter, rect, symbol, qRound(pixelSize));
}

struct BadgeLook {
    QString symbol;
    ThemeColor color;
};

BadgeLook badgeLook(core::JobStatus status)
{
    switch (status) {
    case core::JobStatus::completed: return {QStringLiteral("checkmark.circle.fill"), ThemeColor::accent};
    case core::JobStatus::failed: return {QStringLiteral("exclamationmark.circle.fill"), ThemeColor::danger};
    case core::JobStatus::cancelled: return {QStringLiteral("slash.circle.fill"), ThemeColor::inkTertiary};
    case core::JobStatus::running: return {QStringLiteral("circle.dotted"), ThemeColor::accent};
    }
    return {QStringLiteral("circle.dotted"), ThemeColor::accent};
}

} // namespace

// --- ActivityThumb ---------------------------------------------------------------------------

ActivityThumb::ActivityThumb(Source source, std::shared_ptr<ThumbCache> cache, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_cache(std::move(cache))
{
    // The 6 pixels beyond kSide leave room for the badges, which end 4 or 5 pixels past the frame.
    setFixedSize(sizeHint());
    load();
}

QString ActivityThumb::thumbKey(const Source& source)
{
    if (source.imageURL)
        return *source.imageURL;
    // imageKey has to differ for different images, since the cache is searched by this key alone.
    if (source.image)
        return QStringLiteral("cg-") + source.imageKey;
    return QStringLiteral("none");
}

// Uses nothing but its argument, so it can run on a pool thread.
QImage ActivityThumb::decode(const Source& source)
{
    if (source.image)
        return downscaled(*source.image);
    if (source.imageURL) {
        QImageReader reader(*source.imageURL);
        // Applies the orientation stored in the file, which cameras often record instead of
        // turning the pixels.
        reader.setAutoTransform(true);
        // Knowing the size before the read lets the reader deliver a small image: 4000 × 3000
        // arrives as 128 × 96. With an unknown size, the last downscaled call shrinks the full
        // image. An unreadable file gives a null image.
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > kMaxPixels)
            reader.setScaledSize(size.scaled(kMaxPixels, kMaxPixels, Qt::KeepAspectRatio));
        return downscaled(reader.read());
    }
    return {};
}

void ActivityThumb::load()
{
    if (m_source.cached)
        return;
    m_image = QImage();
    const QString key = thumbKey();
    if (key == QStringLiteral("none"))
        return;
    // A hit sets the picture before the first paint, so a rebuilt row doesn't flash its
    // placeholder.
    if (m_cache) {
        if (auto found = m_cache->constFind(key); found != m_cache->constEnd()) {
            m_image = *found;
            return;
        }
    }
    // The widget may be destroyed during the decode, which turns this pointer null. The task holds
    // its own copies of the source and the cache pointer, so both stay alive.
    QPointer<ActivityThumb> self(this);
    const Source source = m_source;
    std::shared_ptr<ThumbCache> cache = m_cache;
    QThreadPool::globalInstance()->start([self, source, key, cache] {
        QImage image = decode(source);
        // Posting to qApp brings the result to the GUI thread, since neither the hash nor a widget
        // may be changed from the pool. The cache is filled even if the thumbnail is gone, ready
        // for the next row. A failed decode is stored as a null image, so the key is not decoded
        // again while that entry lasts.
        QMetaObject::invokeMethod(qApp, [self, key, cache, image = std::move(image)] {
            if (cache)
                cache->insert(key, image);
            // A result for an earlier key is dropped.
            if (self && self->thumbKey() == key) {
                self->m_image = image;
                self->update();
            }
        }, Qt::QueuedConnection);
    });
}

QImage ActivityThumb::shownImage() const
{
    // The ready picture wins over a loaded one; load skips its work for the same reason.
    return m_source.cached ? *m_source.cached : m_image;
}

void ActivityThumb::setExtraViewsBadge(int extraViews)
{
    m_extraViews = extraViews;
    update();
}

void ActivityThumb::setStatusBadge(core::JobStatus status)
{
    m_status = status;
    update();
}

void ActivityThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, kSide, kSide);
    QPainterPath shape;
    shape.addRoundedRect(frame, 8, 8);
    painter.fillPath(shape, Theme::color(ThemeColor::inset));
    const QImage picture = shownImage();
    if (!picture.isNull()) {
        // Confines the clip to the picture; left in place, it would cut off the badges, which
        // reach past the frame.
        painter.save();
        painter.setClipPath(shape);
        paintFitted(painter, picture, frame.adjusted(3, 3, -3, -3));
        painter.restore();
    } else {
        drawSymbol(painter, QStringLiteral("cube.transparent"), frame, Theme::color(ThemeColor::inkTertiary), 18);
    }
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel line on whole pixels, which keeps it sharp and
    // inside the frame.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    if (m_extraViews > 0) {
        QFont font = this->font();
        font.setPixelSize(9);
        font.setBold(true);
        const QString text = QStringLiteral("+%1").arg(m_extraViews);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
        // The right and bottom edges stay at 56, so a longer number widens the capsule to the
        // left.
        const QRectF badge(kSide + 4 - size.width(), kSide + 4 - size.height(), size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::accent));
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    if (m_status) {
        const BadgeLook look = badgeLook(*m_status);
        const QRectF disc(kSide + 5 - 17, kSide + 5 - 17, 17, 17);
        painter.setPen(Qt::NoPen);
        // Backs the symbol so that the picture doesn't show through its gaps.
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        drawSymbol(painter, look.symbol, disc, Theme::color(look.color), 17);
    }
}

// --- ProgressCapsule -------------------------------------------------------------------------

ProgressCapsule::ProgressCapsule(int percent, bool paused, QWidget* parent)
    : QWidget(parent)
    , m_percent(std::clamp(percent, 0, 100))
    , m_paused(paused)
{
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double ProgressCapsule::fillWidth() const
{
    // A bar 120 wide gives 60 at 50 percent and 6 rather than 2.4 at 2 percent. The outer min
    // keeps the fill within a bar narrower than 6 pixels.
    return std::min<double>(width(), std::max(6.0, width() * m_percent / 100.0));
}

void ProgressCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = Theme::color(ThemeColor::hairlineStrong);
    // Scales the theme colour's own alpha instead of replacing it.
    track.setAlphaF(track.alphaF() * 0.6);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
    painter.setBrush(Theme::color(m_paused ? ThemeColor::inkTertiary : ThemeColor::accent));
    painter.drawRoundedRect(QRectF(0, 0, fillWidth(), height()), 2.5, 2.5);
}

// --- Spinner ---------------------------------------------------------------------------------

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // The timer runs for as long as the widget exists, so the spinner has to be removed or hidden
    // when the work ends.
    m_timer->start();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::color(ThemeColor::inkSecondary), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

// --- RowButton -------------------------------------------------------------------------------

RowButton::RowButton(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void RowButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting keeps the press from going on to the parent widget.
    event->accept();
}

void RowButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press that began here and a left release inside the row, so dragging
    // off cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Emitted last, after the reset, so this method touches no member once a handler has run.
    if (click)
        emit clicked();
}

void RowButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void RowButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void RowButton::paintEvent(QPaintEvent*)
{
    // Without hover nothing is painted and the background shows through.
    if (!m_hovering)
        return;
    QPainter painter(this);
    QColor tint = Theme::color(ThemeColor::ink);
    tint.setAlphaF(0.04);
    painter.fillRect(rect(), tint);
}

// --- ThemedLabel -----------------------------------------------------------------------------

} // namespace sculptory::ui::activity

#include "moc_ActivityWidgets.cpp"
