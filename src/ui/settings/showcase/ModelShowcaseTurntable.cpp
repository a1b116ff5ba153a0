/*
 * Paints a turning model with a caption and steps through a list of examples. Two timers drive it
 * while it is visible: one repaints the viewport so the model turns, the other calls advance. The
 * viewport holds no state of its own; on each paint it reads the index, the outgoing example and
 * the fade from its owner and draws pictures from the image cache. Pictures arrive asynchronously,
 * and the cache's signal triggers another paint. After a change of list or index, refresh brings
 * the caption, tooltip, timer and prefetching into line.
 */
#include "ui/settings/showcase/ModelShowcaseTurntable.h"

#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "ui/settings/showcase/ShowcasePlayback.h"
#include "ui/theme/Theme.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace sculptory::ui::showcase {

namespace {

// Used both for the drawing area and in pictureSide, so the pictures requested fit the area they
// are painted in.
constexpr int kFrameInset = 8;
constexpr qreal kCornerRadius = 10;
constexpr int kFadeMs = 180;

} // namespace

// The dark rounded viewport: the turning model, cross-fading to the next, and the page dots.
class ModelShowcaseTurntable::Viewport : public QWidget {
public:
    // Runs while the owner is still being constructed, so it may store the reference but not read
    // the owner's members.
    explicit Viewport(ModelShowcaseTurntable& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        // The corners outside the rounded shape are not painted, so Qt has to fill in what lies
        // behind the widget.
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the one-pixel outline on whole pixels and keeps it inside the
        // widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
        painter.fillPath(shape, showcaseViewportColour());
        painter.save();
        painter.setClipPath(shape);
        const QRectF area = QRectF(rect()).adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
        // Taken once, so that both pictures of a cross-fade are drawn for the same moment.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const int side = m_owner.pictureSide();
        // Outside a running fade the value counts as 1: the current example is fully opaque and
        // the previous one is skipped.
        const double fade = m_owner.m_fade->state() == QAbstractAnimation::Running ? m_owner.m_fade->currentValue().toDouble() : 1;
        if (m_owner.m_previous && fade < 1) {
            painter.setOpacity(1 - fade);
            paintTurntable(painter, area, *m_owner.m_previous, m_owner.m_cache, side, now);
        }
        if (const auto shown = m_owner.current()) {
            painter.setOpacity(fade);
            paintTurntable(painter, area, *shown, m_owner.m_cache, side, now);
        }
        painter.setOpacity(1);
        painter.restore();
        const int count = int(m_owner.m_examples.size());
        if (count >= 2) {
            // Page dots inside the viewport, 8 points above its bottom edge.
            const qreal dot = 5, gap = 5;
            // Three dots take 3 × 5 + 2 × 5 = 25 points, and the row is centred on that width.
            const qreal width = count * dot + (count - 1) * gap;
            qreal x = (this->width() - width) / 2;
            const qreal y = height() - 8 - dot;
            // Falls back to the first dot for an index outside the list, just as current() falls
            // back to the first example.
            const int shownIndex = (m_owner.m_index >= 0 && m_owner.m_index < count) ? m_owner.m_index : 0;
            painter.setPen(Qt::NoPen);
            for (int i = 0; i < count; ++i, x += dot + gap) {
                painter.setBrush(QColor(255, 255, 255, i == shownIndex ? 230 : 77));
                painter.drawEllipse(QRectF(x, y, dot, dot));
            }
        }
        // Drawn after the clip is lifted, since clipping to the same shape would cut off the outer
        // half of the line.
        painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

private:
    ModelShowcaseTurntable& m_owner;
};

// The cache is held by reference: one that is passed in must outlive this widget, and a null
// pointer selects the shared one. The final refresh sets the caption and starts prefetching; the
// frame timer waits for showEvent.
ModelShowcaseTurntable::ModelShowcaseTurntable(std::vector<ShowcaseExample> examples, int height, bool compactCaption,
                                               QWidget* parent, ShowcaseImageCache* cache)
    : QWidget(parent)
    , m_examples(std::move(examples))
    , m_height(height)
    , m_compactCaption(compactCaption)
    , m_cache(cache ? *cache : ShowcaseImageCache::shared())
    , m_viewport(new Viewport(*this))
    , m_caption(new ThemedLabel(QString(), pixelFont(10), ThemeColor::inkTertiary, this))
    , m_frameTimer(new QTimer(this))
    , m_advanceTimer(new QTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("showcaseTurntable"));
    m_viewport->setObjectName(QStringLiteral("showcaseViewport"));
    m_viewport->setFixedHeight(height);
    m_viewport->setMinimumWidth(height * 4 / 5);
    m_caption->setObjectName(QStringLiteral("showcaseCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    // At most two lines, and never squeezed below the lines it has.
    m_caption->setMaximumHeight(m_caption->fontMetrics().lineSpacing() * 2 + 2);
    m_caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_viewport);
    column->addWidget(m_caption);

    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, m_viewport, qOverload<>(&QWidget::update));
    // Lets go of the outgoing example once the fade has run to its end. Stopping a fade midway
    // does not emit finished, so advance can set m_previous before it restarts the animation.
    connect(m_fade, &QVariantAnimation::finished, this, [this] { m_previous.reset(); });

    m_frameTimer->setInterval(kShowcaseFrameIntervalMs);
    connect(m_frameTimer, &QTimer::timeout, m_viewport, qOverload<>(&QWidget::update));
    m_advanceTimer->setInterval(kShowcaseAdvanceIntervalMs);
    // Qt's default coarse timers may be off by about 5 percent, which would show on an interval
    // this long.
    m_advanceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_advanceTimer, &QTimer::timeout, this, &ModelShowcaseTurntable::advance);
    connect(&m_cache, &ShowcaseImageCache::picturesArrived, m_viewport, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, m_viewport, qOverload<>(&QWidget::update));
    refresh();
}

void ModelShowcaseTurntable::setExamples(std::vector<ShowcaseExample> examples)
{
    // The index is left alone. If the new list is too short for it, current() shows the first
    // example instead.
    m_examples = std::move(examples);
    refresh();
}

std::optional<ShowcaseExample> ModelShowcaseTurntable::current() const
{
    if (m_index >= 0 && m_index < int(m_examples.size()))
        return m_examples[std::size_t(m_index)];
    if (!m_examples.empty())
        return m_examples.front();
    return std::nullopt;
}

QString ModelShowcaseTurntable::captionFor(const ShowcaseExample& example, bool compact)
{
    return QStringLiteral("Example. ") + example.caption
           + (compact ? QStringLiteral(".") : kShowcaseCaptionEnding);
}

QString ModelShowcaseTurntable::caption() const
{
    const auto shown = current();
    return shown ? captionFor(*shown, m_compactCaption) : QString();
}

QWidget* ModelShowcaseTurntable::viewport() const
{
    return m_viewport;
}

int ModelShowcaseTurntable::pictureSide() const
{
    // The inset comes off at both the top and the bottom: a height of 120 leaves 104 points, which
    // are then combined with the screen's pixel ratio.
    return showcasePictureSide(m_height - 2 * kFrameInset, devicePixelRatioF());
}

void ModelShowcaseTurntable::advance()
{
    const int count = int(m_examples.size());
    if (count < 2)
        return;
    // Has to be read before the index moves, or the example would fade into itself.
    m_previous = current();
    m_index = (m_index + 1) % count;
    m_fade->stop();
    m_fade->start();
    refresh();
}

void ModelShowcaseTurntable::refresh()
{
    const int count = int(m_examples.size());
    m_viewport->setVisible(count > 0);
    m_caption->setVisible(count > 0);
    m_caption->setText(caption());
    setToolTip(count >= 2 ? QStringLiteral("Click for another example") : QString());
    // A running timer is left as it is, so repeated calls do not push back the next step. While
    // hidden it is not started; showEvent does that.
    if (count >= 2 && isVisible() && !m_advanceTimer->isActive())
        m_advanceTimer->start();
    else if (count < 2)
        m_advanceTimer->stop();
    if (const auto shown = current()) {
        // The example on view is asked for first, then the one that follows it, so its pictures
        // can be ready before the fade. With three examples and index 2 the follower is (2 + 1) %
        // 3 = 0.
        m_cache.prefetch(*shown, pictureSide());
        if (count >= 2)
            m_cache.prefetch(m_examples[std::size_t((std::max(0, m_index) + 1) % count)], pictureSide());
    }
    m_viewport->update();
}

void ModelShowcaseTurntable::mousePressEvent(QMouseEvent* event)
{
    // Presses on the viewport arrive here because it does not handle them itself. Other buttons,
    // and lists with fewer than two examples, go to the base class, which passes the press on to
    // the parent.
    if (event->button() == Qt::LeftButton && m_examples.size() >= 2) {
        advance();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ModelShowcaseTurntable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_frameTimer->start();
    if (m_examples.size() >= 2)
        m_advanceTimer->start();
    refresh();
}

void ModelShowcaseTurntable::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing to draw while hidden: no frames, and the examples stay where they are.
    m_frameTimer->stop();
    m_advanceTimer->stop();
}

} // namespace sculptory::ui::showcase

#include "moc_ModelShowcaseTurntable.cpp"
