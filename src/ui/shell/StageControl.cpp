/*
 * Draws the stage buttons and reports clicks through a callback. A click changes nothing here: the
 * look follows only when the owner passes new items to setItems(), which hands each one to the
 * segment of its stage. Size and painting both build on labelFont() and symbol(), so the space a
 * segment asks for matches what it draws.
 */
#include "ui/shell/StageControl.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace sculptory::ui {

StageSegment::StageSegment(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the segments, but a click on one does not pull the keyboard focus away from
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    repaintWithTheme(this);
}

void StageSegment::setItem(const StageItem& item)
{
    m_item = item;
    setText(title(item.stage));
    setObjectName(QStringLiteral("stage-") + title(item.stage).toLower());
    setAccessibleName(title(item.stage));
    setEnabled(item.isEnabled);
    setToolTip(StageControl::help(item));
    // A new mark or a change of selection alters the width sizeHint() returns, so the layout has
    // to ask again; update() alone would repaint at the old size.
    updateGeometry();
    update();
}

QFont StageSegment::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(m_item.isSelected ? QFont::DemiBold : QFont::Normal);
    return font;
}

// An error outranks done, so an item with both shows the error mark. An empty string means no
// mark, and no room is kept for one.
QString StageSegment::symbol() const
{
    if (m_item.hasError)
        return QStringLiteral("exclamationmark.circle.fill");
    if (m_item.isDone)
        return QStringLiteral("checkmark");
    return {};
}

QSize StageSegment::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The 24 is 12 pixels of padding on each side. A title 40 wide in a font 15 high gives 64 ×
    // 23, or 83 × 23 with a mark.
    int width = metrics.horizontalAdvance(text()) + 24;
    if (!symbol().isEmpty())
        width += metrics.height() + 4;
    return {width, metrics.height() + 8};
}

void StageSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bottom edge gives up one pixel more than the others, room for the shadow, which is the
    // same shape moved down by 1. Mark and title are centred one pixel short for the same reason.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    if (m_item.isSelected) {
        QPainterPath shadow;
        shadow.addRoundedRect(bounds.translated(0, 1), bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(shadow, QColor(0, 0, 0, 31));
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, Theme::color(ThemeColor::card));
    }
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const QString mark = symbol();
    const int iconSide = mark.isEmpty() ? 0 : metrics.height();
    const int contentWidth = metrics.horizontalAdvance(text()) + (iconSide ? iconSide + 4 : 0);
    // Mark and title are centred as one block: at 83 wide with a 40 wide title and a 15 pixel
    // mark, the mark starts at 12 and the title at 31.
    int x = (width() - contentWidth) / 2;
    if (iconSide) {
        painter.setPen(Theme::color(m_item.hasError ? ThemeColor::danger : ThemeColor::success));
        Icons::paintSymbol(painter, QRect(x, (height() - iconSide) / 2 - 1, iconSide, iconSide), mark, iconSide);
        x += iconSide + 4;
    }
    painter.setFont(font);
    painter.setPen(Theme::color(m_item.isEnabled ? ThemeColor::ink : ThemeColor::inkTertiary));
    painter.drawText(QRect(x, 0, width() - x, height() - 1), Qt::AlignVCenter | Qt::AlignLeft, text());
}

StageControl::StageControl(std::function<void(ProjectStage)> select, QWidget* parent)
    : QWidget(parent)
    , m_select(std::move(select))
{
    setAccessibleName(QStringLiteral("Project stage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    // segment() uses the stage's number as an index into m_segments, so kAllProjectStages must
    // list the stages in the order of their values, from 0.
    for (const ProjectStage stage : kAllProjectStages) {
        auto* segment = new StageSegment(this);
        segment->setItem(StageItem{stage});
        connect(segment, &QAbstractButton::clicked, this, [this, segment] {
            if (m_select)
                m_select(segment->item().stage);
        });
        row->addWidget(segment);
        m_segments.append(segment);
    }
}

// A stage missing from the list keeps its last item, and an item without a segment is skipped.
void StageControl::setItems(const QList<StageItem>& items)
{
    for (const StageItem& item : items)
        if (auto* target = segment(item.stage))
            target->setItem(item);
}

StageSegment* StageControl::segment(ProjectStage stage) const
{
    // value() returns null for an index outside the list, where operator[] would be an error.
    return m_segments.value(int(stage), nullptr);
}

QString StageControl::help(const StageItem& item)
{
    // Stages count from 0 and shortcuts from 1, so the first stage shows Ctrl+1.
    const QString shortcut = QStringLiteral("Ctrl+%1").arg(int(item.stage) + 1);
    // Selection is tested before the enabled state, so the current stage shows its title even
    // while disabled. The texts at the end, which say why a stage can't be opened, are for stages
    // neither selected nor enabled.
    if (item.isSelected)
        return title(item.stage) + QStringLiteral(" (") + shortcut + QLatin1Char(')');
    if (item.isEnabled) {
        switch (item.stage) {
        case ProjectStage::source: return QStringLiteral("Back to the photos and settings for this model (") + shortcut + QLatin1Char(')');
        case ProjectStage::generate: return QStringLiteral("Show the run (") + shortcut + QLatin1Char(')');
        case ProjectStage::model: return QStringLiteral("Show the model (") + shortcut + QLatin1Char(')');
        }
    }
    switch (item.stage) {
    case ProjectStage::source: return QStringLiteral("Source is available once this run finishes");
    case ProjectStage::generate: return QStringLiteral("Generate shows a run while it is in progress");
    case ProjectStage::model: return QStringLiteral("The model appears here once it is generated");
    }
    return {};
}

} // namespace sculptory::ui

#include "moc_StageControl.cpp"
