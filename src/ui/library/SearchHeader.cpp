/*
 * Shows the count line for the current filter and, during a search, the chips that widen what is
 * searched. A click on the engines or file types chip flips the matching flag in the `AppModel`;
 * `refresh` goes the other way and copies the model's flags and the `LibraryState` results into
 * the widgets. The model is therefore the source of truth, and a chip's own checked state is only
 * a display of it. The class listens to no change signals from the state or model, so its owner
 * has to call `refresh` after either changes.
 */
#include "ui/library/SearchHeader.h"

#include "app/AppModel.h"
#include "ui/library/CardPainting.h"
#include "ui/library/EmptyStates.h"
#include "ui/library/LibraryState.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace sculptory::ui::library {

ScopeChip::ScopeChip(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    // A fixed policy makes layouts use exactly `sizeHint`, so spare width in the row never
    // stretches a chip.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ScopeChip::sizeHint() const
{
    // Measured in DemiBold, the weight used when the chip is on, although an off chip draws in
    // Normal. The size hint thus stays the same when the chip is toggled. The extra 18 and 6
    // pixels leave 9 at each side and 3 above and below.
    const QFontMetrics metrics(sizedFont(font(), 8.5, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 18, metrics.height() + 6};
}

void ScopeChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // Insetting by half a pixel centres the one-pixel pen on the pixel grid, so the outline stays
    // crisp and is not clipped at the widget's edge. A corner radius of half the height then makes
    // the ends semicircles.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = Theme::color(on ? ThemeColor::accent : ThemeColor::hairlineStrong);
    if (on)
        border.setAlphaF(0.4);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Theme::color(on ? ThemeColor::accentSoft : ThemeColor::card));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(sizedFont(font(), 8.5, on ? QFont::DemiBold : QFont::Normal));
    painter.setPen(Theme::color(on ? ThemeColor::accentDeep : ThemeColor::inkSecondary));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// `state` is kept by reference and its model is captured by reference in the click handlers, so
// both must outlive this widget.
SearchHeader::SearchHeader(LibraryState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("searchHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("searchSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(sizedFont(m_summary->font(), 9, QFont::Medium));
    setTextColor(m_summary, ThemeColor::inkSecondary);
    row->addWidget(m_summary);
    row->addSpacing(12);
    row->addStretch(1);

    // The caption, the chips and the relevance note share one container, so `refresh` can hide
    // them together while the summary stays.
    m_chips = new QWidget(this);
    auto* chips = new QHBoxLayout(m_chips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    auto* searchIn = new QLabel(QStringLiteral("Search in"), m_chips);
    searchIn->setFont(sizedFont(searchIn->font(), 8.5));
    setTextColor(searchIn, ThemeColor::inkTertiary);
    chips->addWidget(searchIn);
    m_names = new ScopeChip(QStringLiteral("Names"), m_chips);
    m_names->setObjectName(QStringLiteral("namesChip"));
    // The handler below settles after one extra round: a click unchecks the chip, `toggled(false)`
    // checks it again, and the resulting `toggled(true)` finds it already checked, so nothing more
    // is emitted.
    m_names->setChecked(true);
    // Always on: a click changes nothing.
    connect(m_names, &QAbstractButton::toggled, m_names, [this] { m_names->setChecked(true); });
    m_names->setToolTip(QStringLiteral("Project names are always searched"));
    m_engines = new ScopeChip(QStringLiteral("Engines"), m_chips);
    m_engines->setObjectName(QStringLiteral("enginesChip"));
    m_engines->setToolTip(QStringLiteral("Also match the engine and quality that made a model, so \"TripoSR\" works"));
    m_fileTypes = new ScopeChip(QStringLiteral("File types"), m_chips);
    m_fileTypes->setObjectName(QStringLiteral("fileTypesChip"));
    m_fileTypes->setToolTip(QStringLiteral("Also match file formats, so \"USDZ\" works"));
    chips->addWidget(m_names);
    chips->addWidget(m_engines);
    chips->addWidget(m_fileTypes);
    auto* relevance = new QLabel(QStringLiteral("Sorted by relevance"), m_chips);
    relevance->setFont(sizedFont(relevance->font(), 8.5));
    setTextColor(relevance, ThemeColor::inkTertiary);
    chips->addWidget(relevance);
    row->addWidget(m_chips);

    auto& model = state.model();
    // These use `clicked`, not `toggled`, because `setChecked` emits only `toggled`. With
    // `toggled`, the `setChecked` calls in `refresh` would flip the model's flags back.
    connect(m_engines, &QAbstractButton::clicked, this, [&model] { model.setLibrarySearchEngines(!model.librarySearchEngines()); });
    connect(m_fileTypes, &QAbstractButton::clicked, this,
            [&model] { model.setLibrarySearchFileTypes(!model.librarySearchFileTypes()); });
    // Has to come last, since it uses the summary label, the container and all three chips.
    refresh();
}

void SearchHeader::refresh()
{
    const LibraryFilter filter = m_state.filter();
    // The summary is built from the number of jobs left after filtering and the active model's
    // name, so both are read afresh on each call.
    m_summary->setText(filter.summary(m_state.filteredJobs().size(), m_state.activeModelName()));
    m_chips->setVisible(m_state.isSearching());
    m_names->setChecked(true);
    m_engines->setChecked(m_state.model().librarySearchEngines());
    m_fileTypes->setChecked(m_state.model().librarySearchFileTypes());
    update();
}

} // namespace sculptory::ui::library

#include "moc_SearchHeader.cpp"
