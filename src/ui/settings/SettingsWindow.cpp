/*
 * Builds the fixed-size settings window and keeps the sidebar, header and page area in step with
 * two pieces of state: the selected pane and the text in the search field. Both setSelection and
 * queryChanged end in refresh, which works out row states, header and page from that state. Pages
 * are built the first time their pane is shown and then kept; they are handed the shared
 * SearchQuery objects, so a new search text needs no new page. The constructor has to build both
 * columns before its first refresh, because refresh uses their widgets unchecked.
 */
#include "ui/settings/SettingsWindow.h"

#include "app/AppModel.h"
#include "app/system/SupportLinks.h"
#include "ui/settings/SettingsPanes.h"
#include "ui/settings/SettingsSearch.h"
#include "ui/settings/SettingsWidgets.h"
#include "ui/settings/engines/EngineSmallViews.h"
#include "ui/theme/FilledPanel.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/ThemedLabel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace sculptory::ui::settings {

namespace {

constexpr QSize kWindowSize{860, 600};

} // namespace

SidebarRow::SidebarRow(Pane pane, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
{
    setObjectName(QStringLiteral("sidebar-") + paneRaw(pane));
    setAccessibleName(paneTitle(pane));
    setCursor(Qt::PointingHandCursor);
    repaintWithTheme(this);
}

// refresh calls this for every row whenever the query or selection changes, so an unchanged state
// returns before it costs a repaint.
void SidebarRow::setState(bool selected, std::optional<int> count, bool dimmed)
{
    if (selected == m_selected && count == m_count && dimmed == m_dimmed)
        return;
    m_selected = selected;
    m_count = count;
    m_dimmed = dimmed;
    update();
}

// Fits the 200 px sidebar less the 8 px margins that addRow puts on either side: 200 - 16 = 184.
QSize SidebarRow::sizeHint() const
{
    return {184, 32};
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_dimmed ? 0.4 : 1.0);
    const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
    const qreal fill = m_selected ? 0.08 : (m_hovering ? 0.045 : 0.0);
    if (fill > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 7, 7);
        painter.fillPath(path, themeColor(ThemeColor::ink, fill));
    }
    const bool advanced = m_pane == Pane::backend;
    painter.setPen(Theme::color(advanced ? ThemeColor::inkSecondary : ThemeColor::accent));
    const QRectF icon(10, (height() - 20) / 2.0, 20, 20);
    Icons::paintSymbol(painter, icon, paneIcon(m_pane), 15);

    painter.setFont(pixelFont(12.5, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(Theme::color(advanced && !m_selected ? ThemeColor::inkSecondary : ThemeColor::ink));
    // The icon ends at x = 30, so the title starts at 39. Taking 40 off the right keeps it clear
    // of the count: a 184 px row leaves 184 - 39 - 40 = 105 px for the title.
    const qreal textLeft = icon.right() + 9;
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     paneTitle(m_pane));
    if (m_count) {
        QFont figures = pixelFont(10.5);
        painter.setFont(figures);
        painter.setPen(Theme::color(ThemeColor::inkTertiary));
        painter.drawText(QRectF(0, 0, width() - 10, height()), Qt::AlignVCenter | Qt::AlignRight,
                         QString::number(*m_count));
    }
}

// Fires on the press, not the release. The event stays accepted whichever button it was, so it
// does not travel up to SettingsWindow::mousePressEvent.
void SidebarRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void SidebarRow::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void SidebarRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

// Keeps a reference to the model, which therefore has to outlive the window. The SearchQuery
// objects come before the widgets because buildDetail connects to one of them.
SettingsWindow::SettingsWindow(app::AppModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_model(model)
    , m_searchQuery(new SearchQuery(this))
    , m_shortcutQuery(new SearchQuery(this))
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(kWindowSize);
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());
    layout->addWidget(new HairlineRule(this, Qt::Vertical));
    layout->addWidget(buildDetail(), 1);

    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeKey->setContext(Qt::WindowShortcut);
    connect(escapeKey, &QShortcut::activated, this, &SettingsWindow::escape);

    // A request made while the window is hidden is left in the model, and showEvent picks it up.
    connect(&model, &app::AppModel::requestedSettingsPaneChanged, this, [this] {
        if (isVisible())
            adoptRequestedPane();
    });
    // The palette holds a copy of the colour, so it has to be set again after each theme change;
    // the automatic background fill reads it from there.
    auto applyPalette = [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, Theme::color(ThemeColor::panel));
        setPalette(p);
    };
    connect(&Theme::instance(), &Theme::changed, this, applyPalette);
    applyPalette();
    refresh();
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::buildSidebar()
{
    auto* sidebar = new FilledPanel(ThemeColor::panel, this);
    sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar->setFixedWidth(200);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(1);

    m_search = new InsetSearchField(QStringLiteral("Search settings"), sidebar);
    m_search->setObjectName(QStringLiteral("settingsSearch"));
    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(10, 14, 10, 10);
    searchBox->addWidget(m_search);
    layout->addLayout(searchBox);
    connect(m_search, &InsetSearchField::textChanged, this, &SettingsWindow::queryChanged);
    connect(m_search, &InsetSearchField::submitted, this, &SettingsWindow::showFirstMatch);

    auto addRow = [&](Pane pane) {
        auto* row = new SidebarRow(pane, sidebar);
        m_rows.insert(int(pane), row);
        // Presses on a row do not reach the window's own mousePressEvent, so text editing has to
        // be ended here as well.
        connect(row, &SidebarRow::clicked, this, [this, pane] {
            setSelection(pane);
            endTextEditing();
        });
        auto* box = new QHBoxLayout;
        box->setContentsMargins(8, 0, 8, 0);
        box->addWidget(row);
        layout->addLayout(box);
    };
    // The backend row is held back and added after the stretch and divider, which pins it to the
    // bottom. refresh expects a row for each entry of kAllPanes and does not check for null.
    for (Pane pane : kAllPanes) {
        if (pane != Pane::backend)
            addRow(pane);
    }
    layout->addStretch(1);
    auto* divider = new QHBoxLayout;
    divider->setContentsMargins(12, 6, 12, 6);
    divider->addWidget(new HairlineRule(sidebar));
    layout->addLayout(divider);
    addRow(Pane::backend);
    return sidebar;
}

QWidget* SettingsWindow::buildDetail()
{
    auto* detail = new FilledPanel(ThemeColor::panel, this);
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 10);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new ThemedLabel(QString(), pixelFont(15, QFont::DemiBold), ThemeColor::ink, detail);
    m_title->setObjectName(QStringLiteral("paneTitle"));
    m_subtitle = new ThemedLabel(QStringLiteral("For troubleshooting. Nothing here is needed for everyday use."),
                                 pixelFont(11.5), ThemeColor::inkSecondary, detail);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_storageSummary = new EnginesStorageSummary(m_model, detail);
    header->addWidget(m_storageSummary, 0, Qt::AlignVCenter);
    m_shortcutField = new InsetSearchField(QStringLiteral("Search actions or keys"), detail);
    m_shortcutField->setObjectName(QStringLiteral("shortcutSearch"));
    m_shortcutField->setFixedWidth(220);
    connect(m_shortcutField, &InsetSearchField::textChanged, m_shortcutQuery, &SearchQuery::setText);
    header->addWidget(m_shortcutField, 0, Qt::AlignVCenter);
    auto* headerBox = new QWidget(detail);
    headerBox->setLayout(header);
    headerBox->setMinimumHeight(24);
    layout->addWidget(headerBox);
    layout->addWidget(new HairlineRule(detail));

    m_body = new QStackedWidget(detail);
    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("emptySearch"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(10);
    empty->addStretch(1);
    auto* glass = new ThemedLabel(Icons::materialName(QStringLiteral("magnifyingglass")), pixelFont(22),
                                  ThemeColor::inkTertiary, m_emptyState);
    QFont iconFont(Icons::fontFamily());
    iconFont.setPixelSize(26);
    glass->setFont(iconFont);
    empty->addWidget(glass, 0, Qt::AlignHCenter);
    m_emptyText = new ThemedLabel(QString(), pixelFont(13, QFont::DemiBold), ThemeColor::ink, m_emptyState);
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    auto* help = new LinkText(QStringLiteral("Search Sculptory Help"), 12.5, ThemeColor::accent, m_emptyState);
    help->setObjectName(QStringLiteral("searchHelp"));
    connect(help, &QAbstractButton::clicked, this, [this] {
        if (openUrl)
            openUrl(app::SupportLinks::help(m_model.defaults()));
    });
    empty->addWidget(help, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_body->addWidget(m_emptyState);
    layout->addWidget(m_body, 1);
    return detail;
}

// Selecting the current pane again does nothing. While a search has no matches, a new selection
// moves the highlight but refresh keeps the empty state on screen.
void SettingsWindow::setSelection(Pane pane)
{
    if (m_selection == pane)
        return;
    m_selection = pane;
    refresh();
}

QString SettingsWindow::query() const
{
    return m_search->text();
}

void SettingsWindow::setQuery(const QString& text)
{
    m_search->setText(text);
}

QString SettingsWindow::shortcutQuery() const
{
    return m_shortcutField->text();
}

bool SettingsWindow::isShowingEmptyState() const
{
    return m_body->currentWidget() == m_emptyState;
}

void SettingsWindow::showFirstMatch()
{
    if (const auto first = SettingsSearch::firstMatch(query()))
        setSelection(*first);
}

// The panes' query is set before refresh so that a page built there already finds the new text.
// m_selection is written directly because setSelection returns early for an unchanged pane, and
// the counts and dimming have to be refreshed even then.
void SettingsWindow::queryChanged(const QString& text)
{
    m_searchQuery->setText(SettingsSearch::trimmed(text));
    m_selection = SettingsSearch::selectionAfterQueryChange(m_selection, text);
    refresh();
}

// Each press takes one step and returns. The test uses the raw text, so a query of spaces alone is
// cleared before the window can close. The Shortcuts filter counts only while its pane is
// selected; text left in the hidden field does not hold up closing.
void SettingsWindow::escape()
{
    if (!query().isEmpty()) {
        setQuery(QString());
        return;
    }
    if (m_selection == Pane::shortcuts && !shortcutQuery().isEmpty()) {
        m_shortcutField->setText(QString());
        return;
    }
    close();
}

// Clearing the request after use keeps the next showEvent from jumping back to this pane. If
// clearing it announces a change, the nested call finds no request and returns.
void SettingsWindow::adoptRequestedPane()
{
    const auto requested = m_model.requestedSettingsPane();
    if (!requested)
        return;
    setSelection(*requested);
    m_model.setRequestedSettingsPane(std::nullopt);
}

void SettingsWindow::refresh()
{
    const bool searching = SettingsSearch::searching(query());
    const QMap<Pane, int> found = SettingsSearch::matches(query());
    // With matches only in models, say 2, that row shows 2 and the others are dimmed without a
    // number. With no search running, no row has a count or is dimmed.
    for (Pane pane : kAllPanes) {
        const auto count = found.contains(pane) ? std::optional(found.value(pane)) : std::nullopt;
        m_rows.value(int(pane))->setState(pane == m_selection, searching ? count : std::nullopt,
                                          searching && !count);
    }
    m_title->setText(paneTitle(m_selection));
    m_subtitle->setVisible(m_selection == Pane::backend);
    m_storageSummary->setVisible(m_selection == Pane::models);
    const bool empty = searching && found.isEmpty();
    m_shortcutField->setVisible(m_selection == Pane::shortcuts && !empty);
    // Returns before the page lookup, so a search without matches builds no page, and m_selection
    // stays as it is.
    if (empty) {
        m_emptyText->setText(QStringLiteral("No settings for \u201C") + SettingsSearch::trimmed(query())
                             + QStringLiteral("\u201D"));
        m_body->setCurrentWidget(m_emptyState);
        return;
    }
    // value gives null for a pane not shown yet. Its page is then built once, with m_body as
    // parent, and cached, so the same widget comes back when the pane is selected again.
    QWidget* page = m_pages.value(int(m_selection));
    if (!page) {
        const PaneContext context{m_model, *m_searchQuery, *m_shortcutQuery};
        page = paneFactory(m_selection)(context, m_body);
        m_pages.insert(int(m_selection), page);
        m_body->addWidget(page);
    }
    m_body->setCurrentWidget(page);
}

// Only a line edit in this window loses the focus; a focused button, or a field in another window,
// is left alone.
void SettingsWindow::endTextEditing()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == this && qobject_cast<QLineEdit*>(focus))
        focus->clearFocus();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    adoptRequestedPane();
    // The search field does not start with the keyboard focus.
    QTimer::singleShot(60, this, [this] {
        // The active window and its focus are read when the timer fires. The window is recognised
        // by its title, so the title set in the constructor has to keep the word Settings.
        QWidget* active = QApplication::activeWindow();
        if (active && active->windowTitle().contains(QLatin1String("Settings")) && active->focusWidget())
            active->focusWidget()->clearFocus();
    });
}

void SettingsWindow::mousePressEvent(QMouseEvent* event)
{
    endTextEditing();
    QWidget::mousePressEvent(event);
}

} // namespace sculptory::ui::settings

#include "moc_SettingsWindow.cpp"
