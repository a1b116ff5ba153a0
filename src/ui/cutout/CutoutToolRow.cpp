/*
 * Builds two sets of controls over a shared cutout session: a row that also offers reset, compare,
 * Cancel and Done, and a smaller bar that paints its own background. Control runs in a circle: a
 * user's action calls the session, the session's changed signal calls refresh(), and refresh()
 * writes the session's state back into the widgets. The widgets therefore keep no brush or undo
 * state of their own. Cancel and Done only run the callbacks handed in by the owner.
 */
#include "ui/cutout/CutoutToolRow.h"

#include "generation/CutoutReviewSession.h"
#include "ui/cutout/CutoutWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace sculptory::ui::cutout {

using generation::CutoutReviewSession;
using Brush = CutoutReviewSession::Brush;

namespace {

// The picker's values are the Brush enumerators as integers, so a choice can be cast straight back
// and refresh() can select by the same number. The callback borrows the session by reference; the
// parent, which is also the connection's context, must hold the session for as long as it lives.
SegmentedPicker* makeBrushPicker(CutoutReviewSession& session, int width, bool compact, QWidget* parent)
{
    auto* picker = new SegmentedPicker({{int(Brush::restore), QStringLiteral("Keep"), QStringLiteral("paintbrush.pointed")},
                                        {int(Brush::erase), QStringLiteral("Remove"), QStringLiteral("eraser")}},
                                       compact, parent);
    picker->setObjectName(QStringLiteral("brushPicker"));
    picker->setFixedWidth(width);
    picker->setAccessibleName(QStringLiteral("Brush"));
    QObject::connect(picker, &SegmentedPicker::chosen, parent, [&session](int value) { session.setBrush(Brush(value)); });
    return picker;
}

QSlider* makeSizeSlider(CutoutReviewSession& session, QWidget* parent)
{
    QSlider* slider = brushSizeSlider(parent);
    slider->setObjectName(QStringLiteral("brushSize"));
    // The slider holds whole numbers while the radius may not. For a radius of 12.4 refresh() sets
    // 12, which arrives here as a value change; lround(12.4) is 12 as well, so the radius is not
    // overwritten.
    QObject::connect(slider, &QSlider::valueChanged, parent, [&session](int value) {
        // Only the user's moves: a radius between two steps stays as it is when shown.
        if (int(std::lround(session.brushRadius())) != value)
            session.setBrushRadius(value);
    });
    // The preview lasts from the press of the handle to its release; a change of value does not
    // switch it here.
    QObject::connect(slider, &QSlider::sliderPressed, parent, [&session] { session.setBrushPreviewActive(true); });
    QObject::connect(slider, &QSlider::sliderReleased, parent, [&session] { session.setBrushPreviewActive(false); });
    return slider;
}

} // namespace

CutoutToolRow::CutoutToolRow(std::shared_ptr<CutoutReviewSession> session, const QString& doneLabel,
                             std::function<void()> onCancel, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("cutoutToolRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The parameter has been moved from by now, so the session must be reached through the member.
    CutoutReviewSession& s = *m_session;
    m_brush = makeBrushPicker(s, 160, true, this);
    m_size = makeSizeSlider(s, this);
    m_undo = quietIconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"), this);
    m_undo->setObjectName(QStringLiteral("undoStroke"));
    connect(m_undo, &QPushButton::clicked, this, [this] { m_session->undo(); });
    m_redo = quietIconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo (Ctrl+Shift+Z)"), this);
    m_redo->setObjectName(QStringLiteral("redoStroke"));
    connect(m_redo, &QPushButton::clicked, this, [this] { m_session->redo(); });
    m_reset = quietIconButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset to the automatic cutout"), this);
    m_reset->setObjectName(QStringLiteral("resetCutout"));
    connect(m_reset, &QPushButton::clicked, this, [this] { m_session->resetToAutoCutout(); });
    m_compare = quietIconButton(QStringLiteral("eye"), QStringLiteral("Compare with the original"), this);
    m_compare->setObjectName(QStringLiteral("compareOriginal"));
    m_compare->setCheckable(true);
    // A checkable button flips itself on a click, but the new state is taken from the session and
    // not from the button. refresh() then sets the check mark to match, and since setChecked()
    // does not emit clicked, this cannot loop.
    connect(m_compare, &QPushButton::clicked, this, [this] { m_session->setCompareOriginal(!m_session->compareOriginal()); });
    m_cancel = quietButton(QStringLiteral("Cancel"), QString(), 12, this);
    m_cancel->setObjectName(QStringLiteral("cancelCutout"));
    // An empty callback is allowed and makes the button do nothing.
    connect(m_cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] { if (onCancel) onCancel(); });
    m_done = accentButton(doneLabel, QStringLiteral("checkmark"), 13, this);
    m_done->setObjectName(QStringLiteral("finishCutout"));
    // Keeps a narrow row from squeezing the button below the width its label needs.
    m_done->setMinimumWidth(m_done->sizeHint().width());
    connect(m_done, &QPushButton::clicked, this, [onDone = std::move(onDone)] { if (onDone) onDone(); });

    for (QWidget* item : {static_cast<QWidget*>(m_brush), static_cast<QWidget*>(m_size), static_cast<QWidget*>(m_undo),
                          static_cast<QWidget*>(m_redo), static_cast<QWidget*>(m_reset), static_cast<QWidget*>(m_compare)})
        row->addWidget(item, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, which pushes Cancel and Done to the right end.
    row->addStretch(1);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addWidget(m_done, 0, Qt::AlignVCenter);

    // Nothing in this row depends on the preview or the overlay, so changes to those two are
    // skipped.
    connect(m_session.get(), &CutoutReviewSession::changed, this, [this](CutoutReviewSession::Field field) {
        if (field != CutoutReviewSession::Field::preview && field != CutoutReviewSession::Field::removedOverlay)
            refresh();
    });
    // Sets the first state, since no change has been signalled to this row yet.
    refresh();
}

void CutoutToolRow::refresh()
{
    const CutoutReviewSession& s = *m_session;
    m_brush->setSelection(int(s.brush()));
    // While the user holds the handle the slider leads and the session follows; writing the value
    // back then could move the handle under the pointer.
    if (!m_size->isSliderDown())
        m_size->setValue(int(std::lround(s.brushRadius())));
    m_undo->setEnabled(s.canUndo());
    m_redo->setEnabled(s.canRedo());
    m_compare->setChecked(s.compareOriginal());
    m_compare->setIcon(Icons::icon(s.compareOriginal() ? QStringLiteral("eye.fill") : QStringLiteral("eye"), ThemeColor::ink));
}

CutoutEditBar::CutoutEditBar(std::shared_ptr<CutoutReviewSession> session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("cutoutEditBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    CutoutReviewSession& s = *m_session;
    m_brush = makeBrushPicker(s, 170, false, this);
    m_brush->setToolTip(QStringLiteral("Keep paints the object back (K). Remove erases background (R)."));
    m_size = makeSizeSlider(s, this);
    m_size->setToolTip(QStringLiteral("Brush size ([ and ])"));
    // Makes the round marks at the slider's ends: 6 on the left for a small brush, 11 on the right
    // for a large one.
    const auto dot = [this](int size) {
        auto* label = new QLabel(this);
        label->setPixmap(Icons::icon(QStringLiteral("circle.fill"), ThemeColor::inkTertiary).pixmap(size, size));
        return label;
    };
    m_undo = quietIconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"), this);
    m_undo->setAccessibleName(QStringLiteral("Undo"));
    connect(m_undo, &QPushButton::clicked, this, [this] { m_session->undo(); });
    m_redo = quietIconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo (Ctrl+Shift+Z)"), this);
    m_redo->setAccessibleName(QStringLiteral("Redo"));
    connect(m_redo, &QPushButton::clicked, this, [this] { m_session->redo(); });
    row->addWidget(m_brush);
    row->addWidget(dot(6));
    row->addWidget(m_size);
    row->addWidget(dot(11));
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    // The same filter as in the tool row: the brush, its size and the undo state are all this bar
    // shows.
    connect(m_session.get(), &CutoutReviewSession::changed, this, [this](CutoutReviewSession::Field field) {
        if (field != CutoutReviewSession::Field::preview && field != CutoutReviewSession::Field::removedOverlay)
            refresh();
    });
    repaintWithTheme(this);
    refresh();
}

// Works like the tool row's refresh() without the comparison, which has no button here; on the
// main photo the page switches it with Space.
void CutoutEditBar::refresh()
{
    const CutoutReviewSession& s = *m_session;
    m_brush->setSelection(int(s.brush()));
    if (!m_size->isSliderDown())
        m_size->setValue(int(std::lround(s.brushRadius())));
    m_undo->setEnabled(s.canUndo());
    m_redo->setEnabled(s.canRedo());
}

void CutoutEditBar::paintEvent(QPaintEvent*)
{
    // Qt paints a parent before its children, so the capsule ends up behind the controls.
    paintControlCapsule(*this, 0.94);
}

} // namespace sculptory::ui::cutout

#include "moc_CutoutToolRow.cpp"
