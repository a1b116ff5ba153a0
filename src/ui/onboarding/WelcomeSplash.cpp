/*
 * Runs the splash's entrance once two answers are in, which may arrive in either order: whether to
 * reduce motion and whether OpenGL can draw the mark. The mark is made when both are known, while
 * the entrance needs only the motion answer and a show event, so texts and button never wait for
 * graphics. Each function that learns something calls makeMark() or startAppearance(), and these
 * return early until their conditions hold. Progress is stored in the view, so a mark made late
 * joins at the right point.
 */
#include "ui/onboarding/WelcomeSplash.h"

#include "ui/onboarding/WelcomeSplashMark.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/MotionPreference.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QDBusConnection>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QSequentialAnimationGroup>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace sculptory::ui::onboarding {

namespace {

constexpr int kMarkSize = 240;
// How far the button rises while it fades in, and the room kept below it.
constexpr int kButtonRise = 12;
constexpr int kButtonBottomPadding = 48;
// A portal that has not answered by then leaves the animations on, so the splash never
// waits on the desktop for long.
constexpr int kMotionAnswerMilliseconds = 400;

// Holds the button where the layout puts it, lowered by `offset` pixels.
class ButtonHolder : public QWidget {
public:
    // Takes over the button as its child and places it by hand, so the rise moves the button
    // without a new layout of the column. The 48 pixels below leave room for the 12 it starts
    // lowered by.
    ButtonHolder(QAbstractButton* button, QWidget* parent)
        : QWidget(parent)
        , m_button(button)
    {
        button->setParent(this);
        setFixedHeight(button->sizeHint().height() + kButtonBottomPadding);
        setMinimumWidth(button->sizeHint().width());
    }
    void setOffset(int offset)
    {
        m_offset = offset;
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Works from the current width and offset together, so a resize during the rise keeps the
    // offset and a new offset keeps the button centred.
    void place()
    {
        const QSize size = m_button->sizeHint();
        m_button->setGeometry((width() - size.width()) / 2, m_offset, size.width(), size.height());
    }
    QAbstractButton* m_button;
    int m_offset = kButtonRise;
};

// Returns the animation unstarted. `parent` owns it and is also the connection's context, so
// `apply` is not called once the parent is gone; whatever `apply` captures must live as long as
// the parent.
QVariantAnimation* easedRun(int milliseconds, QObject* parent, std::function<void(double)> apply)
{
    auto* animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(easeOutCurve());
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [apply](const QVariant& value) { apply(value.toDouble()); });
    return animation;
}

} // namespace

// Delays count from the common start. In full motion the mark is done at 700 ms and the texts fade
// from 1500 to 2000 ms; with reduced motion these are 250 ms and 300 to 800 ms.
SplashTimings splashTimings(bool reduceMotion)
{
    if (reduceMotion)
        return {250, 300, 500, false};
    return {700, 1500, 500, true};
}

// Hands out the one stored reader by reference so that it can be replaced. A view calls it once,
// in its constructor, so a replacement must be in place before the view is made.
ReduceMotionReader& reduceMotionReader()
{
    static ReduceMotionReader reader = [](QObject* context, std::function<void(bool)> done) {
        ui::readReduceMotion(QDBusConnection::sessionBus(), context, std::move(done));
    };
    return reader;
}

WelcomeSplashView::WelcomeSplashView(std::function<void()> onGetStarted, QWidget* parent)
    : QWidget(parent)
    , m_onGetStarted(std::move(onGetStarted))
{
    setObjectName(QStringLiteral("welcomeSplash"));
    auto* panel = new FilledPanel(ThemeColor::panel, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addStretch(1);

    m_markHolder = new QWidget(panel);
    m_markHolder->setFixedSize(kMarkSize, kMarkSize);
    auto* markLayout = new QVBoxLayout(m_markHolder);
    markLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_markHolder, 0, Qt::AlignHCenter);

    m_texts = new QWidget(panel);
    m_texts->setObjectName(QStringLiteral("splashTexts"));
    auto* texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 10, 0, 0);
    texts->setSpacing(8);
    auto* title
        = new ThemedLabel(QStringLiteral("Welcome to Sculptory"), pixelFont(27, QFont::Bold), ThemeColor::ink, m_texts);
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(title);
    auto* subtitle = new ThemedLabel(QStringLiteral("Turn a photo into a 3D model, privately, on your computer."),
                                     pixelFont(13), ThemeColor::inkSecondary, m_texts);
    subtitle->setObjectName(QStringLiteral("splashSubtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    m_textsOpacity = new QGraphicsOpacityEffect(m_texts);
    m_texts->setGraphicsEffect(m_textsOpacity);
    column->addWidget(m_texts);
    column->addStretch(1);

    auto* button = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Get Started"), 15);
    button->setObjectName(QStringLiteral("splashGetStarted"));
    button->setAccessibleDescription(QStringLiteral("Begins setup"));
    button->setDefault(true);
    m_getStarted = button;
    auto* holder = new ButtonHolder(button, panel);
    m_buttonHolder = holder;
    // The button sits outside m_texts and so needs an opacity effect of its own; setTextProgress()
    // keeps the two equal.
    m_buttonOpacity = new QGraphicsOpacityEffect(button);
    button->setGraphicsEffect(m_buttonOpacity);
    column->addWidget(holder);
    // Must follow the creation of both effects and the holder, since it writes to all three. The
    // button is transparent from here on but not disabled, so Return already works.
    setTextProgress(0);

    connect(m_getStarted, &QAbstractButton::clicked, this, [this] {
        if (m_onGetStarted)
            m_onGetStarted();
    });
    // Return is the splash's default action, wherever the focus is inside it.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt has separate keys for the main Return and the keypad's Enter. Both go through
        // click(), so they take the same path as the mouse.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_getStarted, &QAbstractButton::click);
    }
    // Lets the splash itself hold the focus that showEvent() requests; the shortcuts act only
    // while the focus is on it or a child.
    setFocusPolicy(Qt::StrongFocus);

    // The answer may come after the splash has been destroyed, and a replaced reader need not
    // watch the context, so the callback checks for itself.
    const QPointer<WelcomeSplashView> self(this);
    reduceMotionReader()(this, [self](bool reduce) {
        if (self)
            self->motionKnown(reduce);
    });
    // Counts from construction, not from the first show. It does nothing if the answer is already
    // in, and an answer after it is ignored in turn.
    QTimer::singleShot(kMotionAnswerMilliseconds, this, [this] { motionKnown(false); });
}

WelcomeSplashView::~WelcomeSplashView() = default;

double WelcomeSplashView::markProgress() const
{
    return m_markProgress;
}

double WelcomeSplashView::textProgress() const
{
    return m_textProgress;
}

// Only the first answer counts, so after a false no mark is made later.
void WelcomeSplashView::setGraphicsAvailable(bool available)
{
    if (m_graphics)
        return;
    m_graphics = available;
    makeMark();
}

void WelcomeSplashView::motionKnown(bool reduce)
{
    if (m_reduceMotion)
        return; // the first answer holds for this splash's life
    m_reduceMotion = reduce;
    makeMark();
    startAppearance();
}

void WelcomeSplashView::makeMark()
{
    // The mark's spin is fixed when it is made; a window without OpenGL 3.3 gets no mark.
    if (m_mark || !m_reduceMotion || !m_graphics.value_or(false))
        return;
    m_mark = new IcosahedronMark(splashTimings(*m_reduceMotion).spin, m_markHolder);
    // The graphics answer may come during or after the fade. The mark then takes over the progress
    // reached so far; after a finished fade no further step would come to make it visible.
    m_mark->setAppearance(m_markProgress);
    m_markHolder->layout()->addWidget(m_mark);
    // A holder not yet on screen brings the mark up with itself, so only a late mark needs showing
    // here.
    if (m_markHolder->isVisible())
        m_mark->show();
}

void WelcomeSplashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_shown = true;
    setFocus();
    startAppearance();
}

void WelcomeSplashView::startAppearance()
{
    // Once, when the splash is on screen and knows how much to move.
    if (!m_shown || !m_reduceMotion || m_markVisible)
        return;
    const SplashTimings timings = splashTimings(*m_reduceMotion);
    // Doubles as the record that the entrance has started, and so is set even when there is no
    // mark. Later show events find it set and do not replay the sequence.
    m_markVisible = true;
    m_buttonVisible = true;

    // Progress is recorded without a mark too, and m_mark is looked up at each step, so one made
    // midway is picked up.
    QVariantAnimation* mark = easedRun(timings.markMilliseconds, this, [this](double p) {
        m_markProgress = p;
        if (m_mark)
            m_mark->setAppearance(p);
    });
    // The group owns the fade added to it, so deleting the group when it stops removes both.
    auto* text = new QSequentialAnimationGroup(this);
    text->addPause(timings.textDelayMilliseconds);
    text->addAnimation(easedRun(timings.textMilliseconds, text, [this](double p) { setTextProgress(p); }));
    mark->start(QAbstractAnimation::DeleteWhenStopped);
    text->start(QAbstractAnimation::DeleteWhenStopped);
    emit appearanceStarted();
}

// Moves texts and button together: the button is 12 pixels low at 0, 6 at 0.5 and in place at 1.
// The cast holds because the constructor stores nothing but a ButtonHolder in m_buttonHolder.
void WelcomeSplashView::setTextProgress(double progress)
{
    m_textProgress = progress;
    m_textsOpacity->setOpacity(progress);
    m_buttonOpacity->setOpacity(progress);
    static_cast<ButtonHolder*>(m_buttonHolder)->setOffset(qRound(kButtonRise * (1.0 - progress)));
}

} // namespace sculptory::ui::onboarding

#include "moc_WelcomeSplash.cpp"
