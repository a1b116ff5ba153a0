/*
 * Shows a catalogue's engines in a popup that can be searched, walked with the arrow keys and
 * chosen from by click or Return. rows matches and groups them afresh on each call and actionable
 * narrows the result, so the list and the keyboard work from the same data. Typing rebuilds the
 * list at once, while changes in the application queue a rebuild. The highlight is stored as an
 * engine id, so it outlives the row widgets. A choice is only reported through the actions; the
 * popup writes no setting itself.
 */
#include "ui/generate/EnginePickerPopover.h"

#include "app/AppModel.h"
#include "core/AppSettings.h"
#include "generation/GenerationCoordinator.h"
#include "generation/GeneratorViewModel.h"
#include "storage/ModelDownloadManager.h"
#include "ui/generate/AutoEngine.h"
#include "ui/generate/GenerateWidgets.h"
#include "ui/generate/RunWording.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace sculptory::ui {

using generate::LinkButton;
using GeneratePlan::EngineGroup;

namespace {

// One clickable row of the list; paints the highlight behind its content.
class PickerRowButton : public QAbstractButton {
public:
    // Either callback may be empty: without the first the row paints no highlight, without the
    // second hovering has no further effect.
    PickerRowButton(std::function<bool()> highlighted, std::function<void()> hovered, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_highlighted(std::move(highlighted))
        , m_hovered(std::move(hovered))
    {
        setAttribute(Qt::WA_Hover);
        // Focus has to stay in the search field, because its event filter is what handles the
        // arrow and Return keys.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(300, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The question is asked at paint time, so moving the highlight takes no more than an
        // update() of the rows.
        if (!m_highlighted || !m_highlighted())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::accentSoft));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 7, 7);
    }

    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        if (m_hovered)
            m_hovered();
    }

private:
    std::function<bool()> m_highlighted;
    std::function<void()> m_hovered;
};

// Passing the owner to the constructor installs the layout on it. panelWidth counts the same side
// margins of 16 and gaps of 10, so the two must change together.
QHBoxLayout* rowLayout(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(10);
    return layout;
}

// The panel is 360 wide in the design. The desktop's font sets text wider than the design's,
// so the panel grows (up to 560) until the longest tagline fits beside a row's icon, chip and
// time; it keeps that width while the user types.
int panelWidth(const QList<storage::ModelManifest>& engines)
{
    // Has to match the title font in engineRow, or the measured width won't fit the drawn text.
    const QFontMetrics title(sizedFont(QFont(), 12.5, QFont::Medium));
    int widest = 0;
    for (const storage::ModelManifest& engine : engines)
        widest = std::max(widest, title.horizontalAdvance(engine.tagline()));
    // The chip is a temporary, made only to be measured and destroyed at the end of this
    // statement.
    const int chip = TagChip(QStringLiteral("SHAPE ONLY"), ThemeColor::inkSecondary, false).sizeHint().width();
    const int time = QFontMetrics(sizedFont(QFont(), 10.5, QFont::Normal)).horizontalAdvance(QStringLiteral("88 min"));
    const int furniture = 16 + 18 + 10 + 6 + 10 + chip + 10 + time + 16 + 12; // margins, gaps, scroll bar
    // The fixed parts add up to 98. With a chip 70 wide and a time 40 wide the furniture is 208,
    // so a tagline of 200 gives 408, one of 100 gives 308 and is raised to 360, and one of 400
    // gives 608 and is cut to 560.
    return std::clamp(widest + furniture, 360, 560);
}

} // namespace

EnginePickerPopover::EnginePickerPopover(app::AppModel& model, EngineCatalogue catalogue, int photoCount,
                                         Actions actions, bool scrolls, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_model(model)
    , m_catalogue(std::move(catalogue))
    , m_photoCount(photoCount)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("enginePicker"));
    // The popup deletes itself once closed, so it must be created with new, and a plain pointer to
    // it is no longer valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Measured over all listed engines before any search, which is why the width doesn't change as
    // matches come and go.
    setFixedWidth(panelWidth(m_catalogue.listed()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* search = new QWidget;
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(10, 10, 10, 10);
    searchRow->setSpacing(6);
    searchRow->addWidget(new SymbolIcon(QStringLiteral("magnifyingglass"), ThemeColor::inkTertiary, 14));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("engineSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search engines"));
    m_search->setFrame(false);
    QFont f = m_search->font();
    setTextSize(f, 12.5);
    m_search->setFont(f);
    m_search->installEventFilter(this);
    // textChanged also fires for text set by code, so setQuery takes the same path as typing.
    connect(m_search, &QLineEdit::textChanged, this, &EnginePickerPopover::queryEdited);
    searchRow->addWidget(m_search, 1);
    m_count = new ThemedLabel(QString(), 11, ThemeColor::inkTertiary);
    m_count->setObjectName(QStringLiteral("engineCount"));
    searchRow->addWidget(m_count);
    column->addWidget(search);

    auto divider = [] {
        auto* line = new generate::FilledBox(ThemeColor::hairline, 0);
        line->setFixedHeight(1);
        return line;
    };
    column->addWidget(divider());

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("engineList"));
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 6, 0, 6);
    listLayout->setSpacing(2);
    // Without scrolling the list sits directly in the column and the popup grows to its full
    // height.
    if (scrolls) {
        m_scroll = new QScrollArea;
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setWidget(m_list);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_list->setAutoFillBackground(false);
        column->addWidget(m_scroll);
    } else {
        column->addWidget(m_list);
    }
    column->addWidget(divider());

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(10, 10, 10, 10);
    auto* manage = new LinkButton(QStringLiteral("Manage Engines\u2026"), 11.5);
    manage->setObjectName(QStringLiteral("manageEngines"));
    connect(manage, &QPushButton::clicked, this, [this] {
        if (m_actions.onManage)
            m_actions.onManage();
    });
    footerRow->addWidget(manage);
    footerRow->addStretch(1);
    footerRow->addWidget(new ThemedLabel(QStringLiteral("\u2191\u2193 to move \u00B7 \u21A9 to choose"), 10.5,
                                         ThemeColor::inkTertiary));
    column->addWidget(footer);

    // Groups, status texts and icons follow changes made while the popover is open.
    auto later = [this] {
        if (m_rebuildPending)
            return;
        // Several signals arriving together lead to one rebuild, which runs when control is back
        // in the event loop and so sees the final state. Passing this as the timer's context drops
        // the call if the popup is destroyed first.
        m_rebuildPending = true;
        QTimer::singleShot(0, this, [this] { rebuildList(); });
    };
    connect(&model.settings(), &core::AppSettings::selectedGeneratorIDChanged, this, later);
    connect(&model.settings(), &core::AppSettings::autoEngineChanged, this, later);
    connect(&model.settings(), &core::AppSettings::debugModeChanged, this, later);
    connect(&model.modelDownloads(), &storage::ModelDownloadManager::statesChanged, this, later);
    connect(&model, &app::AppModel::photoScanAvailabilityChanged, this, later);
    connect(&model, &app::AppModel::engineReadinessChanged, this, later);
    repaintWithTheme(this);
    // Needs the search field, the count label and the list layout, so it runs after all of them
    // exist.
    rebuildList();
}

void EnginePickerPopover::popUp(const QPoint& globalTopLeft)
{
    // The size has to be settled first, since the limits below use width() and height().
    adjustSize();
    QPoint at = globalTopLeft;
    // No screen is found for a point outside all of them; the position is then used unchanged.
    if (const QScreen* screen = QGuiApplication::screenAt(globalTopLeft)) {
        const QRect area = screen->availableGeometry();
        // On an area from 0 to 1919, a popup 400 wide asked to open at 1700 moves to 1519. The
        // inner max keeps the upper limit from falling below the lower one, which std::clamp
        // doesn't allow, so a popup wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    // Qualified because this class has its own move(int), which hides the inherited one.
    QFrame::move(at);
    show();
    m_search->setFocus(Qt::PopupFocusReason);
    // The selected engine may be one that can't be used or isn't listed; the first arrow key then
    // goes to the first usable row.
    setHighlighted(m_model.settings().selectedGeneratorID());
}

QString EnginePickerPopover::query() const
{
    return m_search->text();
}

void EnginePickerPopover::setQuery(const QString& query)
{
    m_search->setText(query);
}

void EnginePickerPopover::setHighlighted(const std::optional<QString>& id)
{
    if (m_highlighted == id)
        return;
    m_highlighted = id;
    // Repaints every direct child rather than tracking which row lost the highlight and which
    // gained it. Each row decides for itself when it paints.
    for (QWidget* row : m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        row->update();
}

// Drops engines that don't match the query, puts the others into groups by what they can do here,
// and sorts by group.
QList<EnginePickerPopover::Row> EnginePickerPopover::rows() const
{
    QList<Row> result;
    for (const storage::ModelManifest& manifest : m_catalogue.listed()) {
        const GeneratePlan::Match found =
            GeneratePlan::match(query(), RunWording::shortEngineName(manifest.name), manifest.tagline());
        if (!found.matches)
            continue;
        const ModelAvailability availability = m_catalogue.availability(manifest);
        EngineGroup group = EngineGroup::getMore;
        // There is no default case, so a compiler can point out a new kind that nobody has placed
        // in a group.
        switch (availability.kind()) {
        case ModelAvailability::Kind::ready:
            // A photo scan engine that is ready still can't run on too few photos, so it moves to
            // the unusable group; subtitle then gives the number it needs.
            group = manifest.engineKind == core::EngineKind::objectCapture && m_photoCount < AutoEngine::kScanMinimum
                ? EngineGroup::cantUse
                : EngineGroup::installed;
            break;
        case ModelAvailability::Kind::downloading:
        case ModelAvailability::Kind::failed:
        case ModelAvailability::Kind::settingUpEngine:
        case ModelAvailability::Kind::needsEngine:
        case ModelAvailability::Kind::engineCheckFailed:
        case ModelAvailability::Kind::notDownloaded: group = EngineGroup::getMore; break;
        case ModelAvailability::Kind::insufficientMemory:
        case ModelAvailability::Kind::unsupported:
        case ModelAvailability::Kind::restrictedHere:
        case ModelAvailability::Kind::notOnLinux:
        case ModelAvailability::Kind::notOffered:
        case ModelAvailability::Kind::comingSoon: group = EngineGroup::cantUse; break;
        }
        result.append({manifest, group, found.reason});
    }
    // Sorting follows the order of the EngineGroup enumerators. It must be stable to keep the
    // catalogue order within each group.
    std::stable_sort(result.begin(), result.end(), [](const Row& a, const Row& b) { return a.group < b.group; });
    return result;
}

// The arrow keys, Return and the first highlight after typing all draw on this list, which keeps
// unusable engines out of their reach.
QList<EnginePickerPopover::Row> EnginePickerPopover::actionable() const
{
    QList<Row> result;
    for (const Row& row : rows())
        if (row.group != EngineGroup::cantUse)
            result.append(row);
    return result;
}

// Joins the short name, the reason for the match if there is one, and at most one note on the
// engine's state. A size of 2.34, for example, reads "2.3 GB".
QString EnginePickerPopover::subtitle(const Row& row) const
{
    QStringList parts{RunWording::shortEngineName(row.manifest.name)};
    if (row.reason)
        parts.append(*row.reason);
    const ModelAvailability availability = m_catalogue.availability(row.manifest);
    // Tested first because a ready engine has no problem of its own to report here. The isReady
    // check leaves scan engines that are barred for another reason to the branches below.
    if (row.manifest.engineKind == core::EngineKind::objectCapture && row.group == EngineGroup::cantUse
        && availability.isReady())
        parts.append(QStringLiteral("needs %1+ photos").arg(AutoEngine::kScanMinimum));
    else if (availability.kind() == ModelAvailability::Kind::notDownloaded && row.manifest.approxSizeGB > 0)
        parts.append(QString::asprintf("%.1f GB", row.manifest.approxSizeGB));
    else if (const auto status = availability.statusText())
        parts.append(*status);
    return parts.join(QStringLiteral(" \u00B7 "));
}

void EnginePickerPopover::move(int step)
{
    const QList<Row> choices = actionable();
    if (choices.isEmpty())
        return;
    // Stays -1 when nothing is highlighted or the highlighted engine is no longer a choice.
    qsizetype at = -1;
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (m_highlighted && choices[i].manifest.id == *m_highlighted)
            at = i;
    // The ends don't wrap: with 3 choices, a step down from index 2 stays at 2. From -1 a step
    // down gives 0, and a step up gives -2, which is also limited to 0.
    const qsizetype next = std::clamp<qsizetype>(at + step, 0, choices.size() - 1);
    setHighlighted(choices[next].manifest.id);
}

void EnginePickerPopover::chooseHighlighted()
{
    if (!m_highlighted)
        return;
    // The id is looked up again because the engine may have been filtered out or become unusable
    // since it was highlighted; in that case nothing is chosen.
    for (const Row& row : actionable()) {
        if (row.manifest.id == *m_highlighted) {
            if (m_actions.onChoose)
                m_actions.onChoose(row.manifest);
            return;
        }
    }
}

void EnginePickerPopover::queryEdited()
{
    const QList<Row> choices = actionable();
    rebuildList();
    // Set after the rebuild so that the new rows are the ones repainted. The first usable match is
    // highlighted, so Return can choose it straight away; clearing the query also goes to the
    // first usable engine, not back to the selected one.
    setHighlighted(choices.isEmpty() ? std::nullopt : std::optional(choices.first().manifest.id));
}

// Sees the search field's keys before the field does. Returning true keeps a handled key from it,
// and everything else passes through so that typing works as usual.
bool EnginePickerPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down: move(+1); return true;
        case Qt::Key_Up: move(-1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: chooseHighlighted(); return true;
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void EnginePickerPopover::rebuildList()
{
    // Cleared before the work starts, so a change reported from here on can queue another rebuild.
    m_rebuildPending = false;
    auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
    auto addShown = [layout](QWidget* widget) {
        // Adding comes before showing, because a widget without a parent would open as a window of
        // its own. Showing it explicitly makes the layout count it when adjustSize runs below; a
        // hidden widget takes no room.
        layout->addWidget(widget);
        widget->show();
    };
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, which keeps a row alive while one of its own
            // events is still being handled. Detaching it right away means that setHighlighted no
            // longer finds it among the list's children.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<Row> listed = rows();
    // Auto is offered only while nothing is typed; during a search the number of matches is shown
    // instead, unusable engines included.
    if (query().isEmpty()) {
        m_count->hide();
        addShown(autoRow());
    } else {
        m_count->setText(listed.size() == 1 ? QStringLiteral("1 engine") : QStringLiteral("%1 engines").arg(listed.size()));
        m_count->show();
    }
    if (listed.isEmpty()) {
        auto* none = new ThemedLabel(QStringLiteral("No engines match \u201C") + query() + QStringLiteral("\u201D"), 12,
                                     ThemeColor::inkTertiary);
        none->setObjectName(QStringLiteral("noMatches"));
        none->setContentsMargins(12, 12, 12, 12);
        addShown(none);
    }
    for (const EngineGroup group : GeneratePlan::kAllEngineGroups) {
        // A group without rows gets no title.
        const bool any = std::any_of(listed.cbegin(), listed.cend(), [&](const Row& r) { return r.group == group; });
        if (!any)
            continue;
        auto* title = new ThemedLabel(GeneratePlan::groupTitle(group), 10.5, ThemeColor::inkTertiary, QFont::DemiBold);
        title->setObjectName(QStringLiteral("groupTitle"));
        title->setContentsMargins(12, 8, 12, 2);
        addShown(title);
        for (const Row& row : listed)
            if (row.group == group)
                addShown(engineRow(row));
    }
    // Takes up spare height so that the rows stay at the top. It has no widget, so the sum below
    // passes over it.
    layout->addStretch(1);
    if (m_scroll) {
        // The list's own height, up to 400 (summed here: the layout's hint lags behind a rebuild).
        int height = layout->contentsMargins().top() + layout->contentsMargins().bottom();
        // The larger value is taken because engine rows carry a fixed height while titles rely on
        // their hint. Five widgets of 40 give 12 for the margins plus 5 × 42, so 222; ten give
        // 432, which is cut to 400.
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* widget = layout->itemAt(i)->widget())
                height += std::max(widget->minimumHeight(), widget->sizeHint().height()) + layout->spacing();
        m_scroll->setFixedHeight(std::min(400, height));
    }
    adjustSize();
}

// Names the engine Auto would pick now. The row is disabled when there is none, and the text says
// so.
QWidget* EnginePickerPopover::autoRow()
{
    const std::optional<AutoEngine::Candidate> choice = AutoEngine::choose(m_catalogue, m_photoCount);
    // With no callbacks the row never paints the highlight, in keeping with the arrow keys, which
    // don't reach it either.
    auto* button = new PickerRowButton({}, {});
    button->setObjectName(QStringLiteral("autoRow"));
    button->setEnabled(choice.has_value());
    QHBoxLayout* layout = rowLayout(button);
    layout->setAlignment(Qt::AlignVCenter);
    const bool autoOn = m_model.settings().autoEngine();
    // While Auto is on the check mark belongs here, and engineRow marks the selected engine by
    // colour alone.
    layout->addWidget(new SymbolIcon(autoOn ? QStringLiteral("checkmark") : QStringLiteral("wand.and.stars"),
                                     autoOn ? ThemeColor::accent : ThemeColor::inkSecondary, 14, 18));
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new ThemedLabel(QStringLiteral("Auto"), 12.5, ThemeColor::ink, QFont::Medium));
    auto* line = new ThemedLabel(choice ? AutoEngine::reason(*choice, m_photoCount)
                                        : QStringLiteral("No installed engine fits this computer yet."),
                                 10.5, ThemeColor::inkTertiary);
    line->setObjectName(QStringLiteral("autoRowReason"));
    line->setElideMiddle(true);
    column->addWidget(line);
    layout->addWidget(texts, 1);
    button->setFixedHeight(layout->sizeHint().height());
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onChooseAuto)
            m_actions.onChooseAuto();
    });
    return button;
}

QWidget* EnginePickerPopover::engineRow(const Row& row)
{
    // The lambdas below keep their own copy of the id, because row belongs to a list that ends
    // with rebuildList while the button lives on.
    const QString id = row.manifest.id;
    const bool cantUse = row.group == EngineGroup::cantUse;
    auto* button = new PickerRowButton([this, id] { return m_highlighted == id; },
                                       [this, id, cantUse] {
                                           // The pointer moves the same highlight as the arrow
                                           // keys, and like them it passes over engines that can't
                                           // be used.
                                           if (!cantUse)
                                               setHighlighted(id);
                                       });
    button->setObjectName(QStringLiteral("engineRow-") + id);
    button->setToolTip(row.manifest.blurb);
    QHBoxLayout* layout = rowLayout(button);
    const bool current = id == m_model.settings().selectedGeneratorID();
    const bool autoOn = m_model.settings().autoEngine();
    auto* icon = new SymbolIcon(current && !autoOn ? QStringLiteral("checkmark") : row.manifest.pickerIcon(),
                                current ? ThemeColor::accent : ThemeColor::inkSecondary, 14, 18);
    icon->setObjectName(QStringLiteral("rowIcon"));
    layout->addWidget(icon);
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* title = new ThemedLabel(row.manifest.tagline(), 12.5, cantUse ? ThemeColor::inkTertiary : ThemeColor::ink,
                                  QFont::Medium);
    title->setElideMiddle(true);
    column->addWidget(title);
    auto* second = new ThemedLabel(subtitle(row), 10.5, ThemeColor::inkTertiary);
    second->setObjectName(QStringLiteral("rowSubtitle"));
    // Why a row can't be used is read whole, on a second line where it must; the other rows
    // keep to one.
    if (cantUse)
        second->setWordWrap(true);
    else
        second->setElideMiddle(true);
    column->addWidget(second);
    layout->addWidget(texts, 1);
    layout->addSpacing(6);
    if (!cantUse) {
        auto* chip = new TagChip(RunWording::isShapeOnly(row.manifest.engineKind) ? QStringLiteral("SHAPE ONLY")
                                                                                  : QStringLiteral("TEXTURED"),
                                 ThemeColor::inkSecondary, false);
        // A fixed chip makes the texts give way when room is short, and they can elide or wrap.
        chip->setFixedSize(chip->sizeHint());
        layout->addWidget(chip);
        // The time appears only if the coordinator has a figure for this engine at the current
        // preset.
        if (const auto seconds = m_model.coordinator().typicalSeconds(m_model.generator().preset(), id)) {
            auto* time = new ThemedLabel(GeneratePlan::pickerTime(*seconds), 10.5, ThemeColor::inkTertiary);
            time->setObjectName(QStringLiteral("rowTime"));
            layout->addWidget(time);
        }
    }
    // The panel's width is fixed; a row is that less the scroll bar.
    button->setFixedHeight(std::max(layout->sizeHint().height(),
                                    layout->hasHeightForWidth() ? layout->heightForWidth(width() - 12) : 0));
    // Copied for the click handler, which can run long after row is gone.
    const storage::ModelManifest manifest = row.manifest;
    connect(button, &QAbstractButton::clicked, this, [this, manifest, cantUse] {
        // An unusable row stays enabled but ignores clicks.
        if (!cantUse && m_actions.onChoose)
            m_actions.onChoose(manifest);
    });
    return button;
}

void EnginePickerPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::panelRaised));
    painter.setPen(Theme::color(ThemeColor::hairlineStrong));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // without the adjustment the right and bottom edges would fall outside the popup.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace sculptory::ui

#include "moc_EnginePickerPopover.cpp"
