/*
 * Builds two cards from the generator's state as it stands at the time of the call. Nothing here
 * listens for later changes, so counts, labels and enabled buttons stay as built until the cards
 * are built again. Both builders begin with the same frame, fill its column from top to bottom and
 * return it. Clicks run the other way: they open the photo panel or call the generator, and leave
 * the card itself as it is.
 */
#include "ui/editor/SetupSections.h"

#include "app/AppModel.h"
#include "generation/CutoutEngine.h"
#include "generation/GeneratorViewModel.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/OpenPanels.h"
#include "ui/theme/ButtonPairLayout.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sculptory::ui::editor::SetupSections {

namespace {

using Mode = generation::GeneratorViewModel::CutoutEditMode;

// Returns the frame and hands its layout back through `column`, so the caller adds rows without
// asking the frame for its layout. The layout belongs to the frame and goes with it.
CardFrame* card(QWidget* parent, const QString& name, QVBoxLayout*& column)
{
    auto* frame = new CardFrame(10, parent);
    frame->setObjectName(name);
    column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    return frame;
}

// The two share the card's width, or stand one above the other when their labels cannot both
// fit on one line.
ButtonPairLayout* buttonRow(QPushButton* first, QPushButton* second)
{
    // Made without a parent: it gets one when the caller adds it to the card's column. The buttons
    // already have the card as their parent, so the row only arranges them.
    auto* row = new ButtonPairLayout(6);
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

} // namespace

// `photoCount` is only shown. Whether more photos may be added is worked out from the generator's
// own list of extra views, so a wrong count would mislead the reader but not change the limit.
QWidget* photosSection(app::AppModel& model, int photoCount, bool photoScan, QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    auto* frame = card(parent, QStringLiteral("photosSection"), column);
    const auto& generator = model.generator();
    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Photos"), 12, ThemeColor::ink, QFont::DemiBold, frame));
    auto* count = new ThemedLabel(QString::number(photoCount), 11, ThemeColor::inkTertiary, QFont::Normal, frame);
    count->setObjectName(QStringLiteral("photoCount"));
    header->addWidget(count);
    header->addStretch(1);
    auto* add = quietButton(QStringLiteral("Add\u2026"), QStringLiteral("plus"), 12, frame, ClickFocus::tabOnly);
    add->setObjectName(QStringLiteral("addPhotos"));
    const int maximum = generator.maximumExtraViews();
    // Only extra views count here, not the main photo. With a maximum of 3 the button goes off
    // once three views are added. With a maximum of 0 it is off from the start, since 0 < 0 is
    // false, and the tooltip then gives the reason.
    add->setEnabled(generator.extraViews().size() < maximum);
    add->setToolTip(maximum > 0 ? QStringLiteral("Add photos of the same object from other sides")
                                : QStringLiteral("This engine builds from a single photo, so extra photos are not used."));
    // The frame is the connection's context, so the handler ends with the card. Its window is
    // looked up at the click, because the card may not yet be in its final window while it is
    // built. The model is held by reference and must outlive the card.
    QObject::connect(add, &QPushButton::clicked, frame, [frame, &model] { chooseViewsViaPanel(model, frame->window()); });
    header->addWidget(add);
    column->addLayout(header);
    auto* note = new ThemedLabel(photoScan ? QStringLiteral("Add every side of the object. Photo Scan measures your photos as they are.")
                                           : QStringLiteral("Add other sides for a truer back. A video works too."),
                                 10.5, ThemeColor::inkTertiary, QFont::Normal, frame);
    note->setWordWrap(true);
    column->addWidget(note);
    return frame;
}

// The first state that applies wins, and each of the early ones returns: photo scan, cutout
// running, cutout present. What is left is a photo without a cutout, with or without an error. A
// running cutout therefore hides an earlier result.
QWidget* subjectSection(app::AppModel& model, bool photoScan, QWidget* parent)
{
    QVBoxLayout* column = nullptr;
    auto* frame = card(parent, QStringLiteral("subjectSection"), column);
    column->addWidget(new ThemedLabel(QStringLiteral("Subject"), 12, ThemeColor::ink, QFont::DemiBold, frame));
    auto& generator = model.generator();
    // Becomes null when the generator is destroyed, so a late click does nothing.
    const QPointer<generation::GeneratorViewModel> g(&generator);
    // Having no engine is turned into an ordinary unavailable value with a reason, so the code
    // below needs one check for both cases.
    const generation::CutoutAvailability availability =
        model.cutoutEngine() ? model.cutoutEngine()->availability()
                             : generation::CutoutAvailability::unavailable(QStringLiteral("No cutout engine is available."));

    if (photoScan) {
        column->addWidget(new IconLabel(QStringLiteral("camera.viewfinder"),
                                        QStringLiteral("Photo Scan measures your photos as they are, so there's no cutout to check."),
                                        11, ThemeColor::inkSecondary, QFont::Normal, frame));
        return frame;
    }
    if (generator.isCuttingOut()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* spinner = new QProgressBar(frame);
        // An empty range makes the bar show activity without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 8);
        row->addWidget(spinner);
        row->addWidget(new ThemedLabel(QStringLiteral("Removing background\u2026"), 11.5, ThemeColor::inkSecondary,
                                       QFont::Normal, frame));
        row->addStretch(1);
        column->addLayout(row);
        return frame;
    }
    if (generator.preparedImage()) {
        column->addWidget(new IconLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Background removed"), 11.5,
                                        ThemeColor::success, QFont::Medium, frame));
        auto* hint = new ThemedLabel(QStringLiteral("Looks complete? If an edge is missing, use Fix cutout."), 10.5,
                                     ThemeColor::inkTertiary, QFont::Normal, frame);
        hint->setWordWrap(true);
        column->addWidget(hint);
        auto* cleanUp = quietButton(QStringLiteral("Clean Up\u2026"), QStringLiteral("wand.and.stars"), 12, frame,
                                    ClickFocus::tabOnly);
        cleanUp->setObjectName(QStringLiteral("cleanUp"));
        auto* byHand = quietButton(QStringLiteral("By Hand\u2026"), QStringLiteral("hand.point.up.left"), 12, frame,
                                   ClickFocus::tabOnly);
        byHand->setToolTip(QStringLiteral("Remove the background by hand"));
        // Both buttons call the same method and differ only in the mode. The fix mode is offered
        // in this branch alone, where a cutout exists.
        QObject::connect(cleanUp, &QPushButton::clicked, frame, [g] { if (g) g->beginCutoutEditing(Mode::fix); });
        QObject::connect(byHand, &QPushButton::clicked, frame, [g] { if (g) g->beginCutoutEditing(Mode::manual); });
        for (QPushButton* button : {cleanUp, byHand})
            button->setEnabled(availability.isAvailable());
        column->addLayout(buttonRow(cleanUp, byHand));
        return frame;
    }
    // Reached only without a prepared image, so an error is not shown beside a finished cutout.
    if (const auto& error = generator.autoCutoutError()) {
        column->addWidget(new IconLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                        QStringLiteral("The background could not be removed. ") + *error, 10.5,
                                        ThemeColor::warning, QFont::Normal, frame));
    } else {
        column->addWidget(new IconLabel(QStringLiteral("photo"), QStringLiteral("Using the whole photo"), 11.5,
                                        ThemeColor::inkSecondary, QFont::Normal, frame));
    }
    // The error changes the label only; either way a click runs the automatic cutout.
    auto* remove
        = quietButton(generator.autoCutoutError() ? QStringLiteral("Try Again") : QStringLiteral("Remove Background"),
                      QStringLiteral("wand.and.stars"), 12, frame, ClickFocus::tabOnly);
    remove->setObjectName(QStringLiteral("removeBackground"));
    auto* byHand = quietButton(QStringLiteral("Remove by Hand\u2026"), QStringLiteral("hand.point.up.left"), 12, frame,
                               ClickFocus::tabOnly);
    QObject::connect(remove, &QPushButton::clicked, frame, [g] { if (g) g->runAutoCutout(); });
    QObject::connect(byHand, &QPushButton::clicked, frame, [g] { if (g) g->beginCutoutEditing(Mode::manual); });
    // When cutting out is unavailable, the reason takes the place of the help text, so the
    // disabled buttons still tell the user why.
    const QString help = availability.isAvailable()
        ? QStringLiteral("Lift the subject off the background (Built-in cutout, on this computer)")
        : availability.reason();
    for (QPushButton* button : {remove, byHand}) {
        button->setEnabled(availability.isAvailable());
        button->setToolTip(help);
    }
    column->addLayout(buttonRow(remove, byHand));
    return frame;
}

} // namespace sculptory::ui::editor::SetupSections
