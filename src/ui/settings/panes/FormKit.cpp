/*
 * Assembles preference pages from nested layouts: `addSection` appends a card to the page's column
 * and returns the card's layout, `addRow` fills that layout, and `finish` comes last. The pickers
 * and the switch keep two paths apart. A person's click or pick travels through Qt's own click
 * handling to a signal of the control, whereas `setOn` and `select` change the state behind a
 * signal blocker or a flag. Colours come from the theme, and the segmented picker rebuilds its
 * style sheet when the theme changes.
 */
#include "ui/settings/panes/FormKit.h"

#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

PaneScroll::PaneScroll(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width, so rows stretch and wrapped notes reflow when the
    // window is resized.
    scroll->setWidgetResizable(true);
    m_page = new FilledPanel(ThemeColor::panel, scroll);
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(20, 16, 20, 16);
    m_column->setSpacing(6);
    // The page must have its layout before this call, as QScrollArea requires; the scroll area
    // then owns the page.
    scroll->setWidget(m_page);
    outer->addWidget(scroll);
}

QVBoxLayout* PaneScroll::addSection(const QString& header, SearchQuery* search)
{
    // The extra gap separates a section from the one above it, so the first section gets none.
    if (m_column->count() > 0)
        m_column->addSpacing(10);
    if (!header.isEmpty()) {
        QLabel* title = search
            ? new SearchText(header, search, ThemeColor::inkSecondary, 11.5, QFont::DemiBold, m_page)
            : new ThemedLabel(header, pixelFont(11.5, QFont::DemiBold), ThemeColor::inkSecondary, m_page);
        title->setObjectName(QStringLiteral("sectionHeader"));
        title->setContentsMargins(4, 0, 0, 0);
        m_column->addWidget(title);
    }
    auto* card = new CardFrame(10, m_page);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    m_column->addWidget(card);
    return rows;
}

// The stretch takes the spare height of a short page, which would otherwise be shared among the
// cards. Call it once, after the last section: a section added later would land below the empty
// space.
void PaneScroll::finish()
{
    m_column->addStretch(1);
}

// The divider goes in before a row, never after it, so no line appears above the first or below
// the last: three rows give five layout items. A widget added to the layout directly gets no
// divider above it, but it still counts as content for the next `addRow`.
void addRow(QVBoxLayout* section, QWidget* row)
{
    if (section->count() > 0)
        section->addWidget(new HairlineRule(row->parentWidget()));
    section->addWidget(row);
}

FormRow::FormRow(QStringList searchTexts, SearchQuery* search, QWidget* parent)
    : SearchableRow(std::move(searchTexts), search, parent)
{
    m_line = new QHBoxLayout(this);
    m_line->setContentsMargins(10, 7, 10, 7);
    m_line->setSpacing(8);
    // This stretch is there before any label or control, so controls sit at the trailing edge even
    // in a row without a label.
    m_line->addStretch(1);
}

// Inserting at index 0 puts the label ahead of the stretch and of the controls, whichever were
// added first. The label and the stretch both have factor 1 and share the spare width.
void FormRow::setLabel(QWidget* label)
{
    m_line->insertWidget(0, label, 1, Qt::AlignVCenter);
}

void FormRow::addControl(QWidget* control)
{
    m_line->addWidget(control, 0, Qt::AlignVCenter);
    ++m_controls;
}

// With a search query both texts become `SearchText`; with null they are plain themed labels. An
// empty detail creates no second label, so the title stands alone in the box.
QWidget* rowLabel(const QString& title, const QString& detail, SearchQuery* search, QWidget* parent, bool monospacedDetail,
                  bool emphasised)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(1);
    const QFont::Weight weight = emphasised ? QFont::DemiBold : QFont::Normal;
    auto* titleLabel = search ? new SearchText(title, search, ThemeColor::ink, 13, weight, box)
                              : new ThemedLabel(title, pixelFont(13, weight), ThemeColor::ink, box);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    stack->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        auto* detailLabel = search ? new SearchText(detail, search, ThemeColor::inkSecondary, 11, QFont::Normal, box)
                                   : new ThemedLabel(detail, pixelFont(11), ThemeColor::inkSecondary, box);
        detailLabel->setObjectName(QStringLiteral("rowDetail"));
        // Monospaced details stay on one line, while ordinary ones wrap to the row's width.
        detailLabel->setWordWrap(!monospacedDetail);
        if (monospacedDetail)
            detailLabel->setFont(pixelFont(11, QFont::Normal, true));
        stack->addWidget(detailLabel);
    }
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return box;
}

SwitchButton::SwitchButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus alone keeps a mouse click from moving the keyboard focus to the switch.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchButton::setOn(bool on)
{
    // The blocker silences the inherited `toggled` signal; `toggledByUser` is not at risk, since
    // setChecked does not go through `nextCheckState`.
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

// QAbstractButton calls this for a mouse click, the Space key or `click()`. The base call flips
// the state first, so the signal carries the new value.
void SwitchButton::nextCheckState()
{
    QAbstractButton::nextCheckState();
    emit toggledByUser(isChecked());
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 34 by 20 the track is 32 by 18, inset by one pixel so the smoothed edge is not
    // clipped. The knob is then 14 wide and starts at x = 3 when off and x = 33 - 2 - 14 = 17 when
    // on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = isChecked() ? Theme::color(ThemeColor::accent) : Theme::color(ThemeColor::hairlineStrong);
    if (!isEnabled())
        fill.setAlphaF(0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

PopupPicker::PopupPicker(QWidget* parent)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` reports a person's pick, including a second pick of the current entry;
    // `currentIndexChanged` would also fire when the model sets the index.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_quiet)
            emit chosen(itemData(index).toString());
    });
}

void PopupPicker::addEntry(const QString& text, const QString& tag)
{
    addItem(text, tag);
}

// The divider takes up an index like an entry does, so callers should find entries by tag rather
// than by position.
void PopupPicker::addDivider()
{
    insertSeparator(count());
}

void PopupPicker::select(const QString& tag)
{
    m_quiet = true;
    // findData gives -1 for an unknown tag, and setting that index clears the selection.
    setCurrentIndex(findData(tag));
    m_quiet = false;
}

QString PopupPicker::selectedTag() const
{
    return currentIndex() < 0 ? QString() : currentData().toString();
}

QStringList PopupPicker::entryTexts() const
{
    QStringList texts;
    // QComboBox marks its separators with this accessible description; they show up as a dash, so
    // the list keeps the same length and order as the picker.
    for (int i = 0; i < count(); ++i)
        texts << (itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator") ? QStringLiteral("—")
                                                                                                     : itemText(i));
    return texts;
}

SegmentedPicker::SegmentedPicker(const QList<std::pair<QString, QString>>& segments, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto& [text, tag] = segments[i];
        auto* button = new QPushButton(text, this);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("segment-") + tag);
        button->setMinimumWidth(64);
        button->setCursor(Qt::PointingHandCursor);
        // The ends of the row are rounded; the style sheet tells them apart by this.
        button->setProperty("segment", i == 0 ? QStringLiteral("first") : i + 1 == segments.size() ? QStringLiteral("last")
                                                                                                  : QStringLiteral("middle"));
        m_group->addButton(button);
        row->addWidget(button);
        m_buttons.append({tag, button});
        // `clicked` is used because setChecked does not emit it. Clicking the segment that is
        // already chosen emits `chosen` again with the same tag.
        connect(button, &QAbstractButton::clicked, this, [this, tag] { emit chosen(tag); });
    }
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, &SegmentedPicker::applyTheme);
}

void SegmentedPicker::applyTheme()
{
    // The chosen segment is filled with the accent in both appearances: the platform style's
    // pressed look is all but invisible on a dark palette.
    const auto hex = [](ThemeColor color) { return Theme::color(color).name(QColor::HexArgb); };
    // Each segment drops its left border so that neighbours share a single line, and the first one
    // restores it. The colours are baked in as text, so a theme change needs the whole sheet built
    // again.
    setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: %2; border: 1px solid %3; border-left-width: 0; padding: 3px 12px; }"
        "QPushButton[segment=\"first\"] { border-left-width: 1px; border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
        "QPushButton[segment=\"last\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }"
        "QPushButton:hover:!checked { background: %4; }"
        "QPushButton:checked { background: %5; color: white; border-color: %5; }")
                      .arg(hex(ThemeColor::card), hex(ThemeColor::ink), hex(ThemeColor::hairlineStrong),
                           hex(ThemeColor::panelRaised), hex(ThemeColor::accent)));
}

// An exclusive group refuses to uncheck its checked button, so it is checking the new segment that
// releases the old one. A tag that no segment has therefore leaves the selection as it was.
void SegmentedPicker::select(const QString& tag)
{
    for (const auto& [candidate, button] : m_buttons) {
        const QSignalBlocker quiet(button);
        button->setChecked(candidate == tag);
    }
}

// Empty until a segment is first selected or clicked, because no button starts out checked.
QString SegmentedPicker::selectedTag() const
{
    for (const auto& [tag, button] : m_buttons) {
        if (button->isChecked())
            return tag;
    }
    return {};
}

QAbstractButton* SegmentedPicker::segment(const QString& tag) const
{
    for (const auto& [candidate, button] : m_buttons) {
        if (candidate == tag)
            return button;
    }
    return nullptr;
}

HoverRow::HoverRow(QStringList searchTexts, SearchQuery* search, QWidget* parent)
    : SearchableRow(std::move(searchTexts), search, parent)
{
    setAttribute(Qt::WA_Hover);
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    SearchableRow::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    SearchableRow::leaveEvent(event);
}

void HoverRow::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the translucent hover tint lies over whatever it drew; child
    // widgets are painted after both.
    SearchableRow::paintEvent(event);
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColor(ThemeColor::ink, 0.04));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

// The box is returned without being shown, so the caller connects its handlers and then opens it.
// `action` is written unconditionally and must not be null. Closing the box deletes it together
// with its buttons, so neither pointer may be kept beyond that.
QMessageBox* confirmation(QWidget* parent, const QString& objectName, const QString& question, const QString& message,
                          const QString& actionText, bool destructive, QAbstractButton** action)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(message);
    *action = box->addButton(literalText(actionText), destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    return box;
}

ThemedLabel* note(const QString& text, QWidget* parent, qreal size, ThemeColor color)
{
    auto* label = new ThemedLabel(text, pixelFont(size), color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace sculptory::ui::settings

#include "moc_FormKit.cpp"
