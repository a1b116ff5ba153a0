// The ready step: the setup is done; where the library lives and which engines are ready or
// still arriving.

#include "app/AppModel.h"
#include "app/ModelAvailability.h"
#include "core/Formatting.h"
#include "core/WorkspaceConfig.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "storage/StorageMonitor.h"
#include "ui/onboarding/OnboardingSteps.h"
#include "ui/onboarding/StepHost.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sculptory::ui::onboarding {

using Kind = app::ModelAvailability::Kind;

namespace {

class SuccessBadge : public QWidget {
public:
    explicit SuccessBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(60, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::success));
        painter.drawEllipse(rect());
        // The pen was off so that the circle has no outline; it is set again for the checkmark.
        painter.setPen(Qt::white);
        Icons::paintSymbol(painter, rect(), QStringLiteral("checkmark"), 34);
    }
};

// One line of the summary card: an icon, a title and an optional detail under it. The caller
// places the returned row and names it.
QWidget* summaryRow(const QString& icon, const QString& title, const QString& detail, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    // The icon is a character of the icon font shown as label text, so the font given here is
    // replaced just below by the icon font at 18 pixels.
    auto* mark = new ThemedLabel(Icons::materialName(icon), pixelFont(14), ThemeColor::accent, row);
    QFont font(Icons::fontFamily());
    font.setPixelSize(18);
    mark->setFont(font);
    // A fixed width lines up the titles of the rows whatever the width of their icons.
    mark->setFixedWidth(22);
    line->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new ThemedLabel(title, pixelFont(13, QFont::DemiBold), ThemeColor::ink, row);
    titleLabel->setObjectName(QStringLiteral("summaryTitle"));
    texts->addWidget(titleLabel);
    // Without a detail no label is made, so the row does not keep an empty second line. This
    // happens when the free space is not known.
    if (!detail.isEmpty()) {
        auto* detailLabel = new ThemedLabel(detail, pixelFont(11.5), ThemeColor::inkSecondary, row);
        detailLabel->setObjectName(QStringLiteral("summaryDetail"));
        detailLabel->setWordWrap(true);
        texts->addWidget(detailLabel);
    }
    line->addLayout(texts, 1);
    return row;
}

} // namespace

// The page is a snapshot: it reads the model once while being built and connects to nothing, so an
// engine that finishes downloading shows up only when the walkthrough builds the page again. It
// makes its own column instead of using stepColumn() because the badge and titles are centred
// here.
QWidget* makeReadyStep(StepHost& view, QWidget* parent)
{
    app::AppModel& model = view.model();
    auto* step = new QWidget(parent);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new SuccessBadge(step), 0, Qt::AlignHCenter);
    auto* title = new ThemedLabel(QStringLiteral("You're all set"), pixelFont(26, QFont::Bold), ThemeColor::ink, step);
    title->setAlignment(Qt::AlignCenter);
    auto* sentence = new ThemedLabel(QStringLiteral("Sculptory is ready on this computer."), pixelFont(13),
                                     ThemeColor::inkSecondary, step);
    sentence->setAlignment(Qt::AlignCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(title);
    titles->addWidget(sentence);
    column->addLayout(titles);

    QStringList ready;
    QStringList pending;
    bool fromOnePhoto = false;
    const bool debugMode = settings::debugModeStored(model);
    for (const storage::ModelManifest& row : settings::generators(model)) {
        // Engines the user cannot choose are left out of the summary: developer engines unless
        // debug mode is on, and coming-soon ones unless devEngineAvailable() allows them.
        if ((row.developerOnly && !debugMode) || (row.comingSoon && !storage::ModelDownloadManager::devEngineAvailable(row)))
            continue;
        // Ready engines go in one list, and those downloading or being set up in the other. An
        // engine in another state is in neither and is not mentioned.
        const Kind kind = app::availability(model, row).kind();
        if (kind == Kind::ready) {
            ready << settings::shortName(row.name);
            // Becomes true with the first ready engine of a kind other than objectCapture and
            // stays true. Pending engines do not count towards it.
            fromOnePhoto = fromOnePhoto || row.engineKind != core::EngineKind::objectCapture;
        }
        else if (kind == Kind::downloading || kind == Kind::settingUpEngine)
            pending << settings::shortName(row.name);
    }

    auto* card = new CardFrame(12, step);
    card->setObjectName(QStringLiteral("summary"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto config = model.workspace().config();
    // A missing configuration and one without a volume name both end up as no value here, and the
    // title then says "Internal disk".
    const std::optional<QString> volume = config ? config->volumeName() : std::nullopt;
    // No value means that the free space is unknown, which is different from zero: zero is still
    // shown as an amount, while an unknown one leaves the detail empty.
    const std::optional<std::int64_t> free = model.storage().workspaceFreeBytes();
    QWidget* workspace = summaryRow(QStringLiteral("externaldrive"),
                                    QStringLiteral("Workspace on ") + volume.value_or(QStringLiteral("Internal disk")),
                                    free ? core::formatByteCount(*free) + QStringLiteral(" free") : QString(), card);
    workspace->setObjectName(QStringLiteral("workspaceSummary"));
    rows->addWidget(workspace);
    rows->addWidget(new HairlineRule(card));
    // The title is worded from the counts and the detail from the names. Two ready engines and one
    // downloading give readyEnginesTitle(2, 1), with the names passed in catalogue order.
    QWidget* engines = summaryRow(QStringLiteral("cube"), readyEnginesTitle(ready.size(), pending.size()),
                                  readyEnginesDetail(ready, pending, fromOnePhoto), card);
    engines->setObjectName(QStringLiteral("enginesSummary"));
    rows->addWidget(engines);
    column->addWidget(card);
    auto* later = new ThemedLabel(QStringLiteral("You can change any of this in Settings."), pixelFont(11),
                                  ThemeColor::inkTertiary, step);
    later->setAlignment(Qt::AlignCenter);
    column->addWidget(later);
    // Takes up the spare height, so the badge, titles and card stay together at the top.
    column->addStretch(1);
    return step;
}

} // namespace sculptory::ui::onboarding
