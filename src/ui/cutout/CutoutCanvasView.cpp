/*
 * Draws a cutout session's picture and turns mouse, wheel and pinch input into either view changes
 * or edits of the session. The fitted rectangle, the zoom and the pan together give the shown
 * rectangle, which both painting and the mapping from view points to photo pixels use, so strokes
 * land where the picture is drawn. A drag runs from press through moves to release and goes to
 * panning or to the session's current tool. The session owns the pictures and reports changed
 * pixels, which come back here as partial repaints.
 */
#include "ui/cutout/CutoutCanvasView.h"

#include "generation/CutoutReviewSession.h"
#include "ui/cutout/CutoutGeometry.h"
#include "ui/cutout/CutoutWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>

namespace sculptory::ui::cutout {

using generation::CutoutReviewSession;
using Field = CutoutReviewSession::Field;

namespace {

// The buttons add this to the zoom, so they go 1, 1.5, 2, while the wheel multiplies.
constexpr double kZoomStep = 0.5;

// The capsule behind the zoom controls: the raised panel, slightly see-through, with a
// hairline.
class ControlCapsule : public QWidget {
public:
    explicit ControlCapsule(QWidget* parent) : QWidget(parent) { repaintWithTheme(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintControlCapsule(*this, 0.9);
    }
};

// The button takes no keyboard focus, so a click on it leaves the focus where it was. An empty
// help text makes the symbol's name the accessible name.
QToolButton* zoomButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    button->setIconSize(QSize(14, 14));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Icons::icon(symbol, ThemeColor::inkSecondary));
    button->setToolTip(help);
    button->setAccessibleName(help.isEmpty() ? symbol : help);
    return button;
}

} // namespace

CutoutCanvasView::CutoutCanvasView(std::shared_ptr<CutoutReviewSession> session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    Q_ASSERT(m_session);
    setObjectName(QStringLiteral("cutoutCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 160);

    m_controls = new ControlCapsule(this);
    m_controls->setObjectName(QStringLiteral("zoomControls"));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(2);
    m_zoomOut = zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out"), m_controls);
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { setZoom(m_zoom - kZoomStep); });
    m_zoomLabel = new ThemedLabel(QString(), 10, ThemeColor::inkSecondary, QFont::Medium, m_controls);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setFixedWidth(40);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomIn = zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom in"), m_controls);
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { setZoom(m_zoom + kZoomStep); });
    auto* divider = new QWidget(m_controls);
    divider->setFixedSize(1, 16);
    divider->setAutoFillBackground(true);
    m_hand = zoomButton(QStringLiteral("hand.draw"), QStringLiteral("Pan the zoomed image instead of erasing"), m_controls);
    m_hand->setCheckable(true);
    // The new mode comes from m_panMode, not from the button's own checked state. refreshControls
    // then sets the checked state to match, which does not emit clicked and so cannot loop back
    // here.
    connect(m_hand, &QToolButton::clicked, this, [this] { setPanMode(!m_panMode); });
    m_reset = zoomButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset zoom"), m_controls);
    connect(m_reset, &QToolButton::clicked, this, &CutoutCanvasView::resetZoom);
    for (QWidget* item : {static_cast<QWidget*>(m_zoomOut), static_cast<QWidget*>(m_zoomLabel),
                          static_cast<QWidget*>(m_zoomIn), divider, static_cast<QWidget*>(m_hand),
                          static_cast<QWidget*>(m_reset)})
        row->addWidget(item);
    // A palette colour is a fixed copy, so it has to be set again on each theme change. The
    // divider is the connection's context, which ends the connection when the divider is
    // destroyed.
    const auto paintDivider = [divider] {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, Theme::color(ThemeColor::hairline));
        divider->setPalette(palette);
    };
    paintDivider();
    connect(&Theme::instance(), &Theme::changed, divider, paintDivider);

    // The session reports photo pixels, and only the part of the view showing them is repainted.
    connect(m_session.get(), &CutoutReviewSession::pictureChanged, this,
            [this](const QRect& pixels) { update(viewAreaOf(pixels)); });
    // The two picture fields must not fall through to the full update, or a brush step that
    // touches a small area would repaint the whole view.
    connect(m_session.get(), &CutoutReviewSession::changed, this, [this](Field field) {
        switch (field) {
        case Field::preview:
        case Field::removedOverlay:
            break; // pictureChanged names the area
        default:
            update();
        }
    });
    repaintWithTheme(this);
    refreshControls();
}

CutoutCanvasView::~CutoutCanvasView() = default;

QRectF CutoutCanvasView::fitRect() const
{
    return CutoutGeometry::fitted(size(), m_session->original().size());
}

QRectF CutoutCanvasView::shownRect() const
{
    return CutoutGeometry::displayed(fitRect(), m_zoom, m_pan);
}

QPointF CutoutCanvasView::pixelAt(const QPointF& point) const
{
    return CutoutGeometry::pixelAt(point, shownRect(), m_session->original().size());
}

// One scale serves both axes, so this relies on the shown rectangle having the photo's
// proportions. A 1600 pixel wide photo shown 800 wide at the origin has k = 0.5: pixels (100, 60,
// 41, 20) become (50, 30, 20.5, 10), are widened to whole points as (50, 30, 21, 10) and end as
// (48, 28, 25, 14).
QRect CutoutCanvasView::viewAreaOf(const QRect& pixels) const
{
    const QRectF shown = shownRect();
    const double k = shown.width() / m_session->original().width();
    return QRectF(shown.left() + pixels.left() * k, shown.top() + pixels.top() * k, pixels.width() * k,
                  pixels.height() * k)
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

void CutoutCanvasView::setZoom(double zoom)
{
    m_zoom = std::min(m_maxZoom, std::max(1.0, zoom));
    // The next pinch multiplies this base, so it must follow a zoom made by button or wheel, or
    // the pinch would jump back to the older zoom.
    m_magnifyBase = m_zoom;
    // Zooms within 0.001 of 1 count as fitted, which absorbs rounding from repeated
    // multiplication. There the pan is dropped and pan mode ends, so drags go to the tool again.
    if (m_zoom <= 1.001) {
        m_pan = {};
        m_panMode = false;
    }
    // The pan is limited for the new zoom, since an offset accepted at a higher zoom may be too
    // large for a lower one.
    m_pan = CutoutGeometry::clampPan(m_pan, fitRect(), m_zoom);
    refreshControls();
    update();
}

void CutoutCanvasView::setPanMode(bool on)
{
    if (on && m_zoom <= 1.001)
        return;
    m_panMode = on;
    refreshControls();
    update();
}

void CutoutCanvasView::resetZoom()
{
    m_zoom = 1;
    m_magnifyBase = 1;
    m_pan = {};
    m_panMode = false;
    refreshControls();
    update();
}

// Brings the buttons and the label in line with the zoom, pan and mode fields. Code that changes
// those fields directly has to call this itself, as pinch and the pan drag do.
void CutoutCanvasView::refreshControls()
{
    m_zoomOut->setEnabled(m_zoom > 1.001);
    m_zoomIn->setEnabled(m_zoom < m_maxZoom - 0.001);
    m_zoomLabel->setText(CutoutGeometry::zoomText(m_zoom));
    m_hand->setEnabled(m_zoom > 1.001);
    m_hand->setChecked(m_panMode);
    m_hand->setIcon(Icons::icon(m_panMode ? QStringLiteral("hand.draw.fill") : QStringLiteral("hand.draw"),
                                m_panMode ? ThemeColor::accent : ThemeColor::inkSecondary));
    m_reset->setEnabled(!(m_zoom <= 1.001 && m_pan.isNull()));
    placeControls();
}

// The capsule is in no layout, so its place 10 points from the top and right edges is worked out
// by hand and must be redone when the view's width changes.
void CutoutCanvasView::placeControls()
{
    m_controls->adjustSize();
    m_controls->move(width() - 10 - m_controls->width(), 10);
    m_controls->raise();
}

void CutoutCanvasView::resizeEvent(QResizeEvent*)
{
    // The fitted rectangle depends on the view's size, so a pan that was within limits before the
    // resize may not be now.
    m_pan = CutoutGeometry::clampPan(m_pan, fitRect(), m_zoom);
    placeControls();
}

void CutoutCanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    const QRectF shown = shownRect();
    const CutoutReviewSession& session = *m_session;
    Checkerboard::paint(painter, shown, 9);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The overlay view also starts from the whole photo, and the removed area is laid over it
    // next. Comparing with the original overrides the view mode and leaves that layer out.
    const bool photoOnly = session.compareOriginal() || session.viewMode() != generation::CutoutEdit::ViewMode::cutout;
    painter.drawImage(shown, photoOnly ? session.original() : session.previewImage());
    if (!session.compareOriginal() && session.viewMode() == generation::CutoutEdit::ViewMode::overlay
        && !session.removedOverlay().isNull()) {
        painter.setOpacity(session.overlayStrength());
        painter.drawImage(shown, session.removedOverlay());
        painter.setOpacity(1);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::color(ThemeColor::accent);
    // The lasso points are kept in view coordinates, so they are drawn as they are. One point
    // makes no line yet.
    if (m_lasso.size() >= 2) {
        QPen pen(accent, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths, so dividing by the pen's 1.5 gives dashes of 5 points
        // and gaps of 4.
        pen.setDashPattern({5 / 1.5, 4 / 1.5});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPolyline(m_lasso.constData(), int(m_lasso.size()));
    }

    std::optional<QPointF> ring;
    // The ring follows the pointer during a brush drag. Otherwise, while the session previews the
    // brush size, it sits in the middle of the fitted photo.
    if (m_cursor && !m_panMode && session.tool() == CutoutReviewSession::Tool::brush)
        ring = m_cursor;
    else if (session.brushPreviewActive())
        ring = fitRect().center();
    if (ring) {
        const double k = shown.width() / session.original().width();
        const double radius = session.brushRadius() * k;
        QColor fill = accent;
        fill.setAlphaF(0.12);
        painter.setBrush(fill);
        painter.setPen(QPen(accent, 1.5));
        // The pen is centred on the ellipse, so taking off half its 1.5 width puts the ring's
        // outer edge exactly on the brush radius.
        painter.drawEllipse(*ring, radius - 0.75, radius - 0.75);
    }
}

bool CutoutCanvasView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        pinch(static_cast<QNativeGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void CutoutCanvasView::pinch(QNativeGestureEvent* event)
{
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        m_pinching = true;
        m_magnification = 1;
        break;
    case Qt::ZoomNativeGesture:
        // Each event carries the change since the last one.
        if (!m_pinching) {
            // A zoom event that arrives without a begin event starts the pinch itself, so that the
            // factor doesn't carry on from an earlier gesture.
            m_pinching = true;
            m_magnification = 1;
        }
        // The factors multiply up: from a base of 2, two events of 0.1 give 1.21 and a zoom of
        // 2.42. The product itself isn't limited, only the zoom: from a base of 4 a product of 3
        // shows 8, and it must fall below 2 before the picture shrinks.
        m_magnification *= 1 + event->value();
        m_zoom = std::min(m_maxZoom, std::max(1.0, m_magnifyBase * m_magnification));
        m_pan = CutoutGeometry::clampPan(m_pan, fitRect(), m_zoom);
        refreshControls();
        update();
        break;
    case Qt::EndNativeGesture:
        endPinch();
        break;
    default:
        break;
    }
    event->accept();
}

// Makes the reached zoom the base of the next pinch. Pan mode is ended here and not during the
// gesture, so a pinch that passes through the fitted size and grows again keeps it.
void CutoutCanvasView::endPinch()
{
    if (!m_pinching)
        return;
    m_pinching = false;
    m_magnifyBase = m_zoom;
    if (m_zoom <= 1.001) {
        m_pan = {};
        m_panMode = false;
    }
    m_pan = CutoutGeometry::clampPan(m_pan, fitRect(), m_zoom);
    refreshControls();
    update();
}

void CutoutCanvasView::wheelEvent(QWheelEvent* event)
{
    // Ctrl with the wheel zooms, as a pinch would on a touchpad.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // The base class ignores the event, which lets a parent widget scroll with it.
        QWidget::wheelEvent(event);
        return;
    }
    // A usual wheel notch is 120 units, so one notch up multiplies the zoom by 1.25, two by
    // 1.5625, and one down by 0.8. Smaller deltas give fractional steps.
    const double steps = event->angleDelta().y() / 120.0;
    setZoom(m_zoom * std::pow(1.25, steps));
    event->accept();
}

void CutoutCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // Must be set before dragChanged, which reads it in pan mode. It also marks a drag as running,
    // and moves and releases without it are ignored.
    m_pressAt = event->position();
    dragChanged(event->position(), true);
}

void CutoutCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    dragChanged(event->position(), false);
}

void CutoutCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    dragEnded(event->position());
    m_pressAt.reset();
}

void CutoutCanvasView::dragChanged(const QPointF& location, bool first)
{
    if (m_panMode) {
        if (!m_panStart)
            m_panStart = m_pan;
        // The offset is always added to the pan at the start of the drag, not to the last one, so
        // movement beyond the limit isn't accumulated and the picture stays under the pointer on
        // the way back.
        m_pan = CutoutGeometry::clampPan(*m_panStart + (location - *m_pressAt), fitRect(), m_zoom);
        refreshControls();
        update();
        return;
    }
    // Read before the cursor is overwritten, because the ring's old place has to be repainted too.
    // It is empty on the first step of a drag.
    const std::optional<QPointF> previous = m_cursor;
    m_cursor = location;
    const QPointF pixel = pixelAt(location);
    switch (m_session->tool()) {
    case CutoutReviewSession::Tool::brush: {
        if (first)
            m_session->beginStroke(pixel);
        else
            m_session->continueStroke(pixel);
        // The ring moves with the pointer.
        const double radius = m_session->brushRadius() * shownRect().width() / m_session->original().width() + 3;
        // The 3 extra points in the radius cover the pen and its antialiased rim, which would
        // otherwise leave traces behind.
        update(QRectF(location.x() - radius, location.y() - radius, 2 * radius, 2 * radius).toAlignedRect());
        if (previous)
            update(QRectF(previous->x() - radius, previous->y() - radius, 2 * radius, 2 * radius).toAlignedRect());
        break;
    }
    // Selecting waits for the release, and the object is picked at the release point.
    case CutoutReviewSession::Tool::select:
        break;
    case CutoutReviewSession::Tool::lasso:
        m_lasso.append(location);
        update();
        break;
    }
}

void CutoutCanvasView::dragEnded(const QPointF& location)
{
    if (m_panMode) {
        m_panStart.reset();
        return;
    }
    switch (m_session->tool()) {
    case CutoutReviewSession::Tool::brush:
        m_session->endStroke();
        break;
    case CutoutReviewSession::Tool::select:
        m_session->selectObject(pixelAt(location));
        break;
    // The outline is turned into photo pixels only now, with the zoom and pan at the time of
    // release. m_lasso is emptied before the session is called, so a repaint during the fill no
    // longer draws the line.
    case CutoutReviewSession::Tool::lasso: {
        QList<QPointF> pixels;
        pixels.reserve(m_lasso.size());
        for (const QPointF& point : std::as_const(m_lasso))
            pixels.append(pixelAt(point));
        m_lasso.clear();
        m_session->fillLasso(pixels);
        break;
    }
    }
    m_cursor.reset();
    update();
}

} // namespace sculptory::ui::cutout

#include "moc_CutoutCanvasView.cpp"
