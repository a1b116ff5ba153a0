/*
 * Supplies the building blocks of the inspector tabs: a scrolling pane with a fixed footer, titled
 * groups, cards and a slider for real numbers. The containers build their layouts in the
 * constructor and hand them out through content(), which callers fill themselves. The slider row
 * holds the exact number and treats its QSlider as a rounded view of it. Changes made by code are
 * silent, while movements of the slider are reported through valueEdited.
 */
#include "ui/inspector/InspectorControls.h"

#include "ui/theme/Icons.h"
#include "ui/theme/ScrollEdgeFade.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sculptory::ui {

// --- InspectorPane -------------------------------------------------------------------------

InspectorPane::InspectorPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so wrapped labels break anew when the column narrows;
    // this matters because there is no horizontal scroll bar.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    // The content keeps to the top by a stretch under it, not by aligning its layout: an
    // aligned layout is given its preferred height, which is too short for wrapped text at a
    // narrower width, and cut such labels off at the top and bottom.
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(body);
    m_content = new QVBoxLayout(content);
    // The top and bottom margins equal the depth of the edge fade set below, so at either end of
    // the scroll range the fade covers empty margin and not content.
    m_content->setContentsMargins(14, 22, 14, 22);
    m_content->setSpacing(16);
    column->addWidget(content);
    column->addStretch(1);
    m_scroll->setWidget(body);
    new ScrollEdgeFade(m_scroll, 22);
    // The stretch gives spare height to the scrolling part, and the footer, being outside the
    // scroll area, stays in place.
    layout->addWidget(m_scroll, 1);
    auto* footer = new QWidget(this);
    m_footer = new QVBoxLayout(footer);
    m_footer->setContentsMargins(14, 0, 14, 0);
    layout->addWidget(footer);
}

void InspectorPane::clearContent()
{
    // takeAt hands over the layout item but leaves its widget alive, so both need deleting. The
    // widget goes through deleteLater because a rebuild may be started by a signal from a control
    // inside this very content.
    while (QLayoutItem* item = m_content->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// --- InspectorSection, InspectorCard -------------------------------------------------------

InspectorSection::InspectorSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* caption = themedLabel(title.toUpper(), 10, ThemeColor::inkTertiary, QFont::DemiBold, this);
    QFont font = caption->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(font);
    layout->addWidget(caption);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(8);
    layout->addLayout(m_content);
}

InspectorCard::InspectorCard(QWidget* parent, int margin, int spacing, qreal radius) : QFrame(parent), m_radius(radius)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(margin, margin, margin, margin);
    m_content->setSpacing(spacing);
    repaintWithTheme(this);
}

void InspectorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect(), m_radius), Theme::color(ThemeColor::card));
    strokeInside(painter, rect(), m_radius, Theme::color(ThemeColor::hairlineStrong));
}

// --- SliderRow -----------------------------------------------------------------------------

SliderRow::SliderRow(const QString& title, double minimum, double maximum, const char* format, double scale,
                     QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_format(format), m_scale(scale), m_value(minimum)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QHBoxLayout;
    caption->addWidget(themedLabel(title, 11, ThemeColor::inkSecondary, QFont::Normal, this));
    caption->addStretch(1);
    m_readout = themedLabel({}, 10, ThemeColor::inkTertiary, QFont::Normal, this);
    QFont mono = m_readout->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_readout->setFont(mono);
    caption->addWidget(m_readout);
    layout->addLayout(caption);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSteps);
    m_slider->setAccessibleName(title);
    layout->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        // On a range of 0 to 2, step 250 gives 0.5. The range must not be empty, as the next line
        // and refresh divide by its width.
        const double value = m_minimum + (m_maximum - m_minimum) * double(step) / kSteps;
        // This is the step at which the current value already stands; 0.5004 on a range of 0 to 1
        // rounds to step 500.
        const int shown = int(std::lround((m_value - m_minimum) / (m_maximum - m_minimum) * kSteps));
        if (step == shown)
            return; // the slider only followed setValue
        // Stored and shown before the signal goes out, so a slot that reads value() or readout()
        // gets the new number.
        m_value = value;
        refresh();
        emit valueEdited(value);
    });
    refresh();
}

// Keeps the number exactly, even between steps or outside the range, and emits nothing. Given 3 on
// a range of 0 to 2, the read-out is based on 3 while the slider rests at its upper end.
void SliderRow::setValue(double value)
{
    m_value = value;
    refresh();
}

// Leaves the slider's signal unblocked, so a move to another step stores that step's value and
// emits valueEdited. If the nearest step is the current one, nothing is emitted and the stored
// value stays.
void SliderRow::slideTo(double value)
{
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    m_slider->setValue(int(std::lround((clamped - m_minimum) / (m_maximum - m_minimum) * kSteps)));
}

// The format must take exactly one double, since printf-style arguments are not converted to fit
// it.
QString SliderRow::format(const char* format, double value)
{
    // Formatted without the C locale's decimal separator: asprintf is Qt's own.
    return QString::asprintf(format, value);
}

QString SliderRow::readout() const
{
    // The scale affects the text only: 0.25 with scale 100 and the format "%.0f%%" reads "25%",
    // while value() stays 0.25.
    return format(m_format, m_value * m_scale);
}

void SliderRow::refresh()
{
    m_readout->setText(readout());
    // Blocked so that moving the slider to match the value is not taken for an edit by the user.
    const QSignalBlocker block(m_slider);
    const double share = (std::clamp(m_value, m_minimum, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    m_slider->setValue(int(std::lround(share * kSteps)));
}

} // namespace sculptory::ui

#include "moc_InspectorControls.cpp"
