/*
 * Plays through the gallery's examples as pairs of pictures, with a row of dots and a caption that
 * follow the pair shown. A dot's click and the advance timer both end in present(), which moves
 * the shared index, keeps the old one as m_previous and starts the fade. The row then paints from
 * that state, from the cache's pictures and from the wall clock, so the timers and signals only
 * ask for repaints. Both timers run between a show and a hide event. The gallery must hold at
 * least one example, since the index starts at 0 and is used unchecked.
 */
#include "ui/onboarding/WelcomeShowcase.h"

#include "ui/settings/showcase/ShowcaseImageCache.h"
#include "ui/settings/showcase/ShowcasePlayback.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace sculptory::ui::onboarding {

using showcase::ShowcaseExample;

namespace {

// The row is 2 * 158 + 2 * 18 + 18 = 370 wide, and the inset leaves 158 - 20 = 138 by 152 for the
// picture in each tile.
constexpr int kTileWidth = 158;
constexpr int kTileHeight = 172;
constexpr qreal kTileCorner = 12;
constexpr qreal kPhotoCorner = 9;
constexpr int kTileInset = 10;
constexpr int kPairSpacing = 18;
constexpr int kArrowSize = 18;
constexpr int kPairFadeMs = 450;
constexpr int kDotMs = 250;

// Mixes each channel linearly, alpha included; t must stay within 0 to 1, or a channel can leave
// the range fromRgbF() accepts.
QColor blend(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

// The pair row: photograph tile, arrow, turntable tile; cross-fades to the next pair.
class WelcomeShowcase::Pair : public QWidget {
public:
    // Runs inside the owner's initializer list, before its timers and fade exist, so it may keep
    // the reference but must not read those members here.
    explicit Pair(WelcomeShowcase& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("showcasePair"));
        setFixedSize(2 * kTileWidth + 2 * kPairSpacing + kArrowSize, kTileHeight);
    }

    QRectF photoTile() const { return QRectF(0, 0, kTileWidth, kTileHeight); }
    QRectF turntableTile() const { return QRectF(width() - kTileWidth, 0, kTileWidth, kTileHeight); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A fade that is not running counts as finished, whatever value the animation still holds;
        // otherwise the first pair, shown before any fade has run, could be drawn transparent.
        const double fade =
            m_owner.m_fade->state() == QAbstractAnimation::Running ? m_owner.m_fade->currentValue().toDouble() : 1;
        // Read once per paint, so both pairs of a cross-fade show their turntables at the same
        // instant.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The old pair goes underneath and the new one over it: at a fade of 0.25 they are drawn
        // at 0.75 and 0.25.
        if (m_owner.m_previous && fade < 1) {
            painter.setOpacity(1 - fade);
            paintPair(painter, m_owner.m_examples[std::size_t(*m_owner.m_previous)], now);
        }
        painter.setOpacity(fade);
        paintPair(painter, m_owner.current(), now);
    }

private:
    void paintPair(QPainter& painter, const ShowcaseExample& example, qint64 now)
    {
        const int side = m_owner.pictureSide();
        paintTile(painter, photoTile(), [&](const QRectF& area) {
            // A null image leaves just the tile's background; the cache's picturesArrived signal
            // repaints the row, which asks again.
            const QImage photo = m_owner.m_cache.source(example, side);
            if (photo.isNull())
                return;
            const QRectF target = fittedRect(photo.size(), area);
            QPainterPath frame;
            frame.addRoundedRect(target, kPhotoCorner, kPhotoCorner);
            painter.save();
            // Intersecting keeps the clip that paintTile() has set; the restore below drops the
            // photograph's clip before its hairline is stroked.
            painter.setClipPath(frame, Qt::IntersectClip);
            showcase::paintFitted(painter, target, photo);
            painter.restore();
            strokeHairline(painter, target, kPhotoCorner);
        });
        // The arrow starts at x = 158 + 18 = 176 and y = (172 - 18) / 2 = 77, and ends 18 short of
        // the right tile at 212.
        const QRectF arrow(kTileWidth + kPairSpacing, (kTileHeight - kArrowSize) / 2.0, kArrowSize, kArrowSize);
        Icons::icon(QStringLiteral("arrow.right"), ThemeColor::accent).paint(&painter, arrow.toRect());
        paintTile(painter, turntableTile(), [&](const QRectF& area) {
            showcase::paintTurntable(painter, area, example, m_owner.m_cache, side, now);
        });
    }

    // Clips to the rounded tile, fills it and hands `contents` the inset area to draw in. The
    // hairline comes after the restore, so the clip's edge does not cut into it.
    template <typename Contents>
    void paintTile(QPainter& painter, const QRectF& tile, Contents contents)
    {
        QPainterPath shape;
        shape.addRoundedRect(tile, kTileCorner, kTileCorner);
        painter.save();
        painter.setClipPath(shape);
        painter.fillPath(shape, showcase::showcaseViewportColour());
        contents(tile.adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset));
        painter.restore();
        strokeHairline(painter, tile, kTileCorner);
    }

    // A 1-point hairline drawn inside the edge of a rounded rectangle.
    static void strokeHairline(QPainter& painter, const QRectF& bounds, qreal radius)
    {
        painter.save();
        strokeInside(painter, bounds, radius, Theme::color(ThemeColor::hairline));
        painter.restore();
    }

    WelcomeShowcase& m_owner;
};

// One page dot: a capsule that widens and takes the accent colour for the example shown.
class WelcomeShowcase::Dot : public QAbstractButton {
public:
    Dot(const QString& caption, QWidget* parent)
        : QAbstractButton(parent)
        , m_grow(new QVariantAnimation(this))
    {
        setAccessibleName(caption);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(7, 7);
        m_grow->setDuration(kDotMs);
        m_grow->setEasingCurve(QEasingCurve::InOutQuad);
        // One amount drives both width and colour: 0 is a dot 7 wide, 1 a capsule 18 wide, and 0.5
        // gives lround(12.5) = 13.
        connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_amount = value.toDouble();
            setFixedWidth(int(std::lround(7 + 11 * m_amount)));
            update();
        });
        repaintWithTheme(this);
    }

    // Starts from the present amount rather than from an end, so a dot reversed halfway through
    // its change turns back without a jump.
    void setShown(bool shown, bool animated)
    {
        const double target = shown ? 1.0 : 0.0;
        m_grow->stop();
        if (!animated || m_amount == target) {
            m_amount = target;
            setFixedWidth(shown ? 18 : 7);
            update();
            return;
        }
        m_grow->setStartValue(m_amount);
        m_grow->setEndValue(target);
        m_grow->start();
    }
    bool isShown() const { return m_amount > 0.5; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(blend(Theme::color(ThemeColor::hairlineStrong), Theme::color(ThemeColor::accent), m_amount));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QVariantAnimation* m_grow;
    double m_amount = 0;
};

// Uses the shared cache when none is given. The cache is held by reference, so one passed in must
// outlive this widget.
WelcomeShowcase::WelcomeShowcase(QWidget* parent, showcase::ShowcaseImageCache* cache)
    : QWidget(parent)
    , m_examples(ShowcaseExample::gallery())
    , m_cache(cache ? *cache : showcase::ShowcaseImageCache::shared())
    , m_pair(new Pair(*this))
    , m_caption(new ThemedLabel(QString(), pixelFont(11), ThemeColor::inkTertiary, this))
    , m_frameTimer(new QTimer(this))
    , m_advanceTimer(new QTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(m_pair, 0, Qt::AlignHCenter);

    auto* dots = new QWidget(this);
    dots->setObjectName(QStringLiteral("showcaseDots"));
    auto* dotRow = new QHBoxLayout(dots);
    dotRow->setContentsMargins(0, 0, 0, 0);
    dotRow->setSpacing(7);
    for (std::size_t i = 0; i < m_examples.size(); ++i) {
        auto* dot = new Dot(m_examples[i].caption, dots);
        dot->setObjectName(QStringLiteral("showcaseDot%1").arg(i));
        // The index is captured by value, so each dot keeps its own after the loop has moved on.
        connect(dot, &QAbstractButton::clicked, this, [this, i] { select(int(i)); });
        dotRow->addWidget(dot);
        m_dots.push_back(dot);
    }
    column->addWidget(dots, 0, Qt::AlignHCenter);

    m_caption->setObjectName(QStringLiteral("showcaseCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);

    m_fade->setDuration(kPairFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, m_pair, qOverload<>(&QWidget::update));
    // Qt emits finished only when the fade reaches its end, so the stop() in present() does not
    // clear the m_previous set just before it.
    connect(m_fade, &QVariantAnimation::finished, this, [this] { m_previous.reset(); });

    m_frameTimer->setInterval(showcase::kShowcaseFrameIntervalMs);
    connect(m_frameTimer, &QTimer::timeout, m_pair, qOverload<>(&QWidget::update));
    m_advanceTimer->setInterval(showcase::kShowcaseAdvanceIntervalMs);
    // Qt's default coarse timers may drift by up to 5 percent of the interval, which shows on a
    // period of seconds.
    m_advanceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_advanceTimer, &QTimer::timeout, this, &WelcomeShowcase::advance);
    connect(&m_cache, &showcase::ShowcaseImageCache::picturesArrived, m_pair, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, m_pair, qOverload<>(&QWidget::update));

    m_dots.front()->setShown(true, false);
    m_caption->setText(caption());
}

int WelcomeShowcase::frameAt(qint64 msecsSinceEpoch)
{
    return showcase::showcaseFrameAt(msecsSinceEpoch, 72);
}

QString WelcomeShowcase::caption() const
{
    return current().caption + showcase::kShowcaseCaptionEnding;
}

QWidget* WelcomeShowcase::pair() const
{
    return m_pair;
}

// Painting and prefetching both take their size from here, so a prefetched picture is the one the
// paint later asks for.
int WelcomeShowcase::pictureSide() const
{
    return showcase::showcasePictureSide(kTileWidth - 2 * kTileInset, devicePixelRatioF());
}

// Ignores an index out of range and the example already shown, so clicking the current dot does
// not fade a pair into itself.
void WelcomeShowcase::select(int index)
{
    if (index < 0 || index >= int(m_examples.size()) || index == m_index)
        return;
    present(index);
}

void WelcomeShowcase::advance()
{
    present((m_index + 1) % int(m_examples.size()));
}

// The old index must be saved before m_index changes. A call in the middle of a fade drops the
// pair that was going out and fades from the one that was coming in.
void WelcomeShowcase::present(int index)
{
    m_previous = m_index;
    m_dots[std::size_t(m_index)]->setShown(false, true);
    m_index = index;
    m_dots[std::size_t(m_index)]->setShown(true, true);
    m_caption->setText(caption()); // swaps at once while the pair cross-fades
    m_fade->stop();
    m_fade->start();
    // Asks for the following example now, giving its pictures this example's whole turn to get
    // ready.
    m_cache.prefetch(m_examples[std::size_t((m_index + 1) % int(m_examples.size()))], pictureSide());
}

// Pictures are first requested here, so a showcase that is never shown asks for none. Show events
// can come twice without a hide between them, and the check on the advance timer keeps a running
// period from starting over.
void WelcomeShowcase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_cache.prefetch(current(), pictureSide());
    m_cache.prefetch(m_examples[std::size_t((m_index + 1) % int(m_examples.size()))], pictureSide());
    m_frameTimer->start();
    if (!m_advanceTimer->isActive())
        m_advanceTimer->start();
}

// The index is kept, so the next show resumes at the same example with a full period. A fade under
// way runs to its end by itself.
void WelcomeShowcase::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frameTimer->stop();
    m_advanceTimer->stop();
}

} // namespace sculptory::ui::onboarding

#include "moc_WelcomeShowcase.cpp"
