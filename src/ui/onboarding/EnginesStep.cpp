// The engines step: the engines this computer can run, each with its state and one action,
// the two licence questions some of them need, and the installs it starts.

#include "app/AppModel.h"
#include "app/ModelAvailability.h"
#include "core/AppSettings.h"
#include "core/LicenseTerritory.h"
#include "storage/ExternalWorkspaceManager.h"
#include "storage/ModelDownloadManager.h"
#include "ui/onboarding/OnboardingSteps.h"
#include "ui/onboarding/StepHost.h"
#include "ui/settings/engines/EngineCatalog.h"
#include "ui/settings/engines/InstallPrompts.h"
#include "ui/settings/engines/ModelRow.h"
#include "ui/settings/showcase/ShowcaseExample.h"
#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LinkText.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sculptory::ui::onboarding {

using app::ModelAvailability;
using Kind = app::ModelAvailability::Kind;

namespace {

// What ends an engine's row: Cancel while it downloads or sets up, the mark that it is ready,
// Add (with "…" when a licence will be asked first), or nothing when there is nothing to do.
QWidget* modelAction(StepHost& view, const storage::ModelManifest& row)
{
    app::AppModel& model = view.model();
    // The kinds given an Add button are those `OnboardingView::add` accepts, except
    // `restrictedHere`. That one falls to the default and gets no button, so its row is acted on
    // by tapping the row itself.
    switch (app::availability(model, row).kind()) {
    case Kind::downloading:
    case Kind::settingUpEngine: {
        auto* cancel = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Cancel"), 12);
        cancel->setObjectName(QStringLiteral("cancel"));
        // `row` is captured by value because the caller's list is gone by the time of a click. The
        // model is captured by reference and must outlive the button. Using the button as context
        // object drops the connection with it.
        QObject::connect(cancel, &QAbstractButton::clicked, cancel, [&model, row] { model.modelDownloads().cancel(row); });
        return cancel;
    }
    case Kind::ready: {
        // Photo Scan reads "Ready" because it needs no download; the other engines read
        // "Installed".
        auto* done = new SymbolLabel(QStringLiteral("checkmark.circle.fill"),
                                     isPhotoScan(row) ? QStringLiteral("Ready") : QStringLiteral("Installed"),
                                     ThemeColor::success, 11, nullptr);
        done->setObjectName(QStringLiteral("installed"));
        return done;
    }
    case Kind::failed:
    case Kind::needsEngine:
    case Kind::engineCheckFailed:
    case Kind::notDownloaded: {
        auto* addButton = new ThemedButton(ThemedButton::Kind::quiet,
                                           row.licenseNote.isEmpty() ? QStringLiteral("Add") : QStringLiteral("Add\u2026"), 12);
        addButton->setObjectName(QStringLiteral("add"));
        // Mirrors the check in `OnboardingView::add`, which returns without doing anything when
        // the volume is not mounted. The state is read once, while the button is built.
        addButton->setEnabled(model.workspace().isVolumeMounted());
        QObject::connect(addButton, &QAbstractButton::clicked, addButton, [&view, row] { view.add(row); });
        return addButton;
    }
    default: return nullptr;
    }
}

} // namespace

// Builds the whole step from the model's state at the time of the call: the optional cards, the
// split of engines and each row's trailing action are decided here and not updated by this
// function. A later change to them needs a newly built step. `view` is captured by reference in
// the handlers, so it must outlive the returned widget.
QWidget* makeEnginesStep(StepHost& view, QWidget* parent)
{
    app::AppModel& model = view.model();
    auto* step = new QWidget(parent);
    QVBoxLayout* column = stepColumn(step, QStringLiteral("Pick engines to start with"),
                                     QStringLiteral("You can begin right away with what is ready. Others download in the "
                                                    "background while you work. Add or remove engines any time in Settings."));

    if (model.photoScanAvailable()) {
        auto* card = new CardFrame(10, step);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        auto* note = new SymbolLabel(QStringLiteral("sparkles"),
                                     QStringLiteral("You can start straight away: Photo Scan uses COLMAP, installed on this computer, "
                                                    "and needs no download, as long as you have a set of photos of one object. "
                                                    "Anything you pick here keeps downloading in the background while you work."),
                                     ThemeColor::inkSecondary, 11.5, card);
        note->textLabel()->setWordWrap(true);
        cardLayout->addWidget(note);
        column->addWidget(card);
    }

    // The failure card appears only while the model holds a failure message. `tryAgain` clears
    // that message before it starts any install.
    if (const std::optional<QString>& failure = model.engineInstallFailure()) {
        auto* card = new CardFrame(10, step);
        card->setObjectName(QStringLiteral("installFailure"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        cardLayout->setSpacing(8);
        auto* message = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                        QStringLiteral("The engine could not finish installing. ") + *failure, ThemeColor::warning,
                                        11.5, card);
        message->textLabel()->setWordWrap(true);
        cardLayout->addWidget(message);
        auto* again = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Try again"), 12, card);
        again->setObjectName(QStringLiteral("tryAgain"));
        QObject::connect(again, &QAbstractButton::clicked, again, [&view] { view.tryAgain(); });
        cardLayout->addWidget(again, 0, Qt::AlignLeft);
        column->addWidget(card);
    }

    // The offered engines are split in two while keeping their order: rows the user can act on or
    // that are already in place, and engines that are only counted and explained further down.
    QList<storage::ModelManifest> runnable;
    QList<storage::ModelManifest> unrunnable;
    for (const storage::ModelManifest& row : view.offeredEngines()) {
        const Kind kind = app::availability(model, row).kind();
        // These are the kinds that adding the engine would not change; `OnboardingView::add`
        // rejects them too. Any other kind counts as runnable, including `restrictedHere`, which
        // still needs its row so that a tap can lead to the region question.
        if (kind == Kind::insufficientMemory || kind == Kind::unsupported || kind == Kind::comingSoon
            || kind == Kind::notOnLinux || kind == Kind::notOffered)
            unrunnable.append(row);
        else
            runnable.append(row);
    }
    auto* list = new CardFrame(10, step);
    list->setObjectName(QStringLiteral("engineList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Read once before the loop, so every row is compared with the same selected id.
    const QString chosen = model.settings().selectedGeneratorID();
    for (qsizetype i = 0; i < runnable.size(); ++i) {
        // A rule goes before each row but the first, so three engines get two rules and none at
        // the card's edges.
        if (i > 0)
            rows->addWidget(new HairlineRule(list));
        const storage::ModelManifest& row = runnable[i];
        // `trailing` can be null, when `modelAction` has nothing to offer for the row's kind.
        auto* line = new settings::ModelRow(model, row,
                                            {.selected = row.id == chosen,
                                             .showsDefaultBadge = true,
                                             .showsExample = true,
                                             .trailing = modelAction(view, row)},
                                            list);
        line->setObjectName(QStringLiteral("engine-") + row.id);
        // A tap goes to `choose`, which can select the engine as well as install it, while the Add
        // button calls `add` directly. This is why tapping a ready row still does something
        // although it has no button. The manifest is copied into the handler because `runnable`
        // ends with this function.
        QObject::connect(line, &settings::ModelRow::tapped, line, [&view, row] { view.choose(row); });
        rows->addWidget(line);
    }
    column->addWidget(list);

    if (!unrunnable.isEmpty()) {
        // Only the count needs a singular form, as "can't run" fits both: one engine gives "1
        // engine can't run on this computer. Show", and four give "4 engines can't run on this
        // computer. Show".
        const QString count = unrunnable.size() == 1 ? QStringLiteral("1 engine") : QStringLiteral("%1 engines").arg(unrunnable.size());
        auto* toggle = new LinkText(count + QStringLiteral(" can't run on this computer. ")
                                        + (view.showUnrunnable() ? QStringLiteral("Hide") : QStringLiteral("Show")),
                                    11.5, ThemeColor::inkSecondary, step);
        toggle->setSymbol(QStringLiteral("nosign"));
        toggle->setObjectName(QStringLiteral("unrunnableToggle"));
        // The handler only flips the flag held by the view. The toggle's wording and the lines
        // beneath it follow the flag's value at the time the step is built.
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, [&view] { view.setShowUnrunnable(!view.showUnrunnable()); });
        column->addWidget(toggle, 0, Qt::AlignLeft);
        if (view.showUnrunnable()) {
            for (const storage::ModelManifest& row : unrunnable) {
                // The full availability is kept here, not just its kind, because its status text
                // gives the reason. Without a status text the line ends in "not available here".
                const ModelAvailability availability = app::availability(model, row);
                auto* line
                    = new ThemedLabel(settings::shortName(row.name) + QStringLiteral(": ")
                                          + availability.statusText().value_or(QStringLiteral("not available here")),
                                      pixelFont(11), ThemeColor::inkTertiary, step);
                line->setWordWrap(true);
                column->addWidget(line);
            }
        }
    }
    auto* footnote = new ThemedLabel(
        QStringLiteral("Everything downloads into your workspace and runs on this computer. You can add "
                       "or remove any of these later in Settings."),
        pixelFont(11), ThemeColor::inkTertiary, step);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
    // The stretch takes the leftover height, which keeps the content together at the top of the
    // step.
    column->addStretch(1);
    return step;
}

} // namespace sculptory::ui::onboarding
