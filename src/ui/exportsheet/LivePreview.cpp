/*
 * Shows the model in a viewport with framing guides, a rounded frame and a mouse hint stacked
 * above it. setLook stores the look and apply turns it into a complete ViewportState; a theme
 * change runs apply again on the stored look. The children sit in no layout, so place sets their
 * geometry and stacking after each apply and each resize. The controller is held by reference and
 * drives the viewport handed to it in the constructor.
 */
#include "ui/exportsheet/LivePreview.h"

#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"
#include "viewer/FramingGuidesOverlay.h"
#include "viewer/ModelPreviewController.h"
#include "viewer/ModelViewport.h"
#include "viewer/ViewportState.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace sculptory::ui {

namespace {

// The rounded hairline over the viewport; lets every pointer event through.
class PreviewFrame : public QWidget {
public:
    explicit PreviewFrame(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        repaintWithTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Corners outside the rounded shape take the sheet's colour, so the view looks clipped.
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), 10, 10);
        // Fills just the four corner pieces, the rectangle minus the rounded shape. This hides the
        // viewport's square corners only while the frame is stacked above it.
        painter.fillPath(outside.subtracted(inside), Theme::color(ThemeColor::panel));
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the inset of 0.5 keeps the line within the
        // widget: on a width of 100 it runs from 0.5 to 99.5 and is not cut at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

LivePreview::LivePreview(viewer::ModelPreviewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("exportLivePreview"));
    setMinimumHeight(160);
    m_viewport = new viewer::ModelViewport(this);
    m_viewport->setObjectName(QStringLiteral("exportLiveViewport"));
    m_controller.setView(m_viewport);
    m_guides = new viewer::FramingGuidesOverlay(this);
    m_guides->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_guides->hide();
    m_frame = new PreviewFrame(this);
    m_hint = themedLabel(QStringLiteral("drag to rotate · scroll to zoom"), 9, ThemeColor::inkTertiary, QFont::Normal, this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setTextSize(mono, 9);
    m_hint->setFont(mono);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Theme::instance(), &Theme::changed, this, &LivePreview::apply);
    // Comes after all children are made, since apply touches each of them. The look has no path
    // yet, so they start hidden.
    apply();
}

void LivePreview::setLook(const Look& look)
{
    m_look = look;
    apply();
}

void LivePreview::apply()
{
    const bool shown = m_look.modelPath.has_value();
    m_viewport->setVisible(shown);
    m_frame->setVisible(shown);
    m_hint->setVisible(shown);
    // Built from scratch, so a background or lighting scale from the previous look cannot linger.
    viewer::ViewportState state;
    state.modelPath = m_look.modelPath.value_or(QString());
    state.mode = m_look.material;
    state.lighting = m_look.lighting;
    state.groundShadow = false;
    // The page's own background comes first and is made opaque: red 255, green 128, blue 0 becomes
    // 1.0, about 0.5, 0.0 with alpha 1. Next comes the scrub's, unless it is transparent, in which
    // case the state's default stays. The scrub's lighting scale applies in either case.
    if (m_look.background) {
        state.previewBackground = scene::Color{float(m_look.background->redF()), float(m_look.background->greenF()),
                                               float(m_look.background->blueF()), 1.0f};
    } else if (m_look.scrub && !m_look.scrub->isTransparent) {
        state.previewBackground = m_look.scrub->background;
    }
    if (m_look.scrub)
        state.previewLightingScale = m_look.scrub->lightingIntensity;
    state.reloadToken = m_look.reloadToken;
    state.dark = Theme::instance().isDark();
    m_viewport->setState(state);

    // An aspect set by the page wins over the scrub's. Without a model the guides stay hidden
    // whatever the aspect.
    std::optional<double> aspect = m_look.framingAspect;
    if (!aspect && m_look.scrub)
        aspect = m_look.scrub->aspect;
    m_guides->setVisible(shown && aspect.has_value());
    if (aspect)
        m_guides->setAspect(*aspect);
    place();
}

void LivePreview::place()
{
    m_viewport->setGeometry(rect());
    m_frame->setGeometry(rect());
    m_guides->setGeometry(rect().adjusted(10, 10, -10, -10));
    // Sized first, because its position is counted back from its own size: a hint 120 wide in a
    // view 300 wide starts at 174, leaving 6 on the right.
    m_hint->adjustSize();
    m_hint->move(width() - m_hint->width() - 6, height() - m_hint->height() - 6);
    // Each raise puts a widget on top, so the order ends with viewport, guides, frame and hint
    // from bottom to top.
    m_guides->raise();
    m_frame->raise();
    m_hint->raise();
}

void LivePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Draws nothing itself: the picture comes from the children, and while they are hidden whatever
// lies behind shows through.
void LivePreview::paintEvent(QPaintEvent*)
{
}

} // namespace sculptory::ui

#include "moc_LivePreview.cpp"
