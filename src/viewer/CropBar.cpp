#include "viewer/CropBar.h"

#include "viewer/CropHandles.h"
#include "viewer/CropSession.h"
#include "viewer/CropSides.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>

namespace sculptory::viewer {

CropBar::CropBar(CropSession* session, QWidget* parent) : QFrame(parent), m_session(session)
{
    setObjectName(QStringLiteral("cropBar"));
    // The rounded card is painted here rather than by a style sheet: a style sheet on the bar
    // would reach its buttons too, and they would lose the style's room around their words.
    // The controls and the actions side by side, or one above the other where the viewport is
    // narrower than the bar (setStacked).
    m_rows = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_rows->setContentsMargins(12, 8, 12, 8);
    m_rows->setSpacing(10);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(10);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_rows->addLayout(layout);
    m_rows->addLayout(actions);

    auto* modes = new QWidget(this);
    modes->setAccessibleName(QStringLiteral("Crop mode"));
    modes->setFixedWidth(150);
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    auto* group = new QButtonGroup(this);
    m_boxMode = new QToolButton(modes);
    m_boxMode->setText(QStringLiteral("Box"));
    m_flatMode = new QToolButton(modes);
    m_flatMode->setText(QStringLiteral("Flat cut"));
    for (auto* button : {m_boxMode, m_flatMode}) {
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        modesLayout->addWidget(button);
    }
    layout->addWidget(modes);

    m_side = new QComboBox(this);
    m_side->setAccessibleName(QStringLiteral("From"));
    m_side->setToolTip(QStringLiteral("The side to slice off"));
    for (std::size_t i = 0; i < kCropSides.size(); ++i)
        m_side->addItem(QString::fromLatin1(kCropSides[i].name), int(i));
    m_side->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(m_side);

    // Reset and Cancel are as wide as their words (push buttons keep a wider minimum), so the
    // flat cut's bar, with its side picker, still fits a 720-point viewport.
    m_reset = new QToolButton(this);
    m_reset->setText(QStringLiteral("Reset"));
    m_reset->setAutoRaise(true);
    layout->addWidget(m_reset);
    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFixedHeight(18);
    actions->addWidget(m_divider);
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("font-size: 11px; color: palette(placeholder-text);"));
    actions->addWidget(m_count);
    actions->addStretch(1);
    m_cancel = new QToolButton(this);
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actions->addWidget(m_cancel);
    m_crop = new QPushButton(QStringLiteral("Crop as New Version"), this);
    m_crop->setDefault(true);
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(returnKey, &QShortcut::activated, m_crop, [this] {
        if (m_crop->isEnabled())
            m_crop->click();
    });
    actions->addWidget(m_crop);

    connect(m_reset, &QPushButton::clicked, this, &CropBar::resetRequested);
    connect(m_cancel, &QPushButton::clicked, this, &CropBar::cancelRequested);
    connect(m_crop, &QPushButton::clicked, this, &CropBar::cropRequested);
    connect(m_boxMode, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->setFlatCut(false);
        emit boxEdited(mesh::CropBox::full());
    });
    connect(m_flatMode, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->setFlatCut(true);
        emit boxEdited(mesh::CropBox::full());
    });
    connect(m_side, &QComboBox::activated, this, [this](int index) {
        if (m_session)
            m_session->setFlatSide(m_side->itemData(index).toInt());
        emit boxEdited(mesh::CropBox::full());
    });
    if (session) {
        connect(session, &CropSession::flatCutChanged, this, &CropBar::refresh);
        connect(session, &CropSession::flatSideChanged, this, &CropBar::refresh);
        connect(session, &CropSession::isCroppingChanged, this, &CropBar::refresh);
        connect(session, &CropSession::centroidsChanged, this, &CropBar::refresh);
    }
    refresh();
}

void CropBar::setBox(const std::optional<mesh::CropBox>& box)
{
    if (m_box == box)
        return;
    m_box = box;
    refresh();
}

QString CropBar::countText() const
{
    if (box().isFull())
        return QStringLiteral("Drag a handle to start");
    return m_session ? CropHandles::removalText(m_session->centroids(), box()) : CropHandles::keepText(box());
}

void CropBar::setStacked(bool stacked)
{
    if (stacked == isStacked())
        return;
    m_rows->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_divider->setVisible(!stacked);
}

void CropBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

bool CropBar::isStacked() const
{
    return m_rows->direction() == QBoxLayout::TopToBottom;
}

void CropBar::refresh()
{
    const bool flat = m_session && m_session->flatCut();
    const bool cropping = m_session && m_session->isCropping();
    const bool full = box().isFull();
    m_boxMode->setChecked(!flat);
    m_flatMode->setChecked(flat);
    m_side->setVisible(flat);
    if (m_session)
        m_side->setCurrentIndex(m_side->findData(m_session->flatSide()));
    m_reset->setEnabled(!full && !cropping);
    m_count->setText(countText());
    m_crop->setEnabled(!full && !cropping);
    m_crop->setText(cropping ? QStringLiteral("Cropping…") : QStringLiteral("Crop as New Version"));
    // The longer of its two texts with the style's margin on both sides: the words never touch
    // the button's frame, and the button keeps its width while it crops.
    const QFontMetrics metrics(m_crop->font());
    const int words = std::max(metrics.horizontalAdvance(QStringLiteral("Crop as New Version")),
                               metrics.horizontalAdvance(QStringLiteral("Cropping…")));
    m_crop->setMinimumWidth(words + 2 * QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin) + 4);
    // A floating bar grows and shrinks with its items (the side picker comes and goes).
    if (!parentWidget() || !parentWidget()->layout())
        resize(sizeHint());
}

} // namespace sculptory::viewer

#include "moc_CropBar.cpp"
