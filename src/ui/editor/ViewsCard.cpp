/*
 * Shows the main photo and the added views as a strip of thumbnails, together with the row that
 * appears while an added view is inspected. The thumbnails only paint and report clicks; the card
 * decides their outlines, menus and actions. All of it is built from the generator's state at
 * construction, and user actions go back to the generator through a weak pointer. Which photo is
 * being looked at is the generator's inspected id, where no value stands for the main photo.
 */
#include "ui/editor/ViewsCard.h"

#include "app/AppModel.h"
#include "generation/GeneratorViewModel.h"
#include "ui/editor/EditorWidgets.h"
#include "ui/editor/OpenPanels.h"
#include "ui/editor/ReadyRules.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sculptory::ui::editor {

namespace {

constexpr qreal kFace = 44;

// A missing image becomes a null QImage, which the thumbnail's painting skips.
QImage imageOf(const generation::SharedImage& image) { return image ? *image : QImage(); }

} // namespace

// The pictures are reduced once here, so a repaint on hover does not have to scale a full-size
// photo. The shorter side becomes 96: a photo of 4000 by 3000 is kept as 128 by 96.
ViewThumbnail::ViewThumbnail(const QImage& photo, const QImage& prepared, Outline outline, bool isMain, QWidget* parent)
    : QAbstractButton(parent)
    , m_photo(photo.scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation))
    , m_prepared(prepared.isNull() ? QImage()
                                   : prepared.scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation))
    , m_outline(outline)
    , m_isMain(isMain)
{
    setFixedSize(52, 52);
    setCursor(Qt::PointingHandCursor);
    // A right click is reported as a signal instead of opening a menu here. Where the card
    // connects nothing, as for the main photo in a photo scan, no menu appears.
    setContextMenuPolicy(Qt::CustomContextMenu);
    repaintWithTheme(this);
}

// The flag affects nothing but painting, so entering and leaving each have to ask for a repaint.
void ViewThumbnail::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ViewThumbnail::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ViewThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The face sits 4 points in from the top-left (main) or leaves room for the remove badge
    // at the top-right (added views); hovering grows it by 12 %.
    QRectF face(m_isMain ? 2 : 2, 6, kFace, kFace);
    if (m_hovering) {
        // Moving to the centre and back makes the face grow evenly around its middle; scaling
        // alone would push it right and down. This is set before the save below, so the outline
        // and the tag grow with the picture.
        const QPointF centre = face.center();
        painter.translate(centre);
        painter.scale(1.12, 1.12);
        painter.translate(-centre);
    }
    QPainterPath shape;
    shape.addRoundedRect(face, 7, 7);
    painter.save();
    painter.setClipPath(shape);
    // The cutout is preferred over the photo, and the checkerboard is painted under it so that its
    // transparent parts can be told apart.
    const QImage& shown = m_prepared.isNull() ? m_photo : m_prepared;
    if (!m_prepared.isNull())
        Checkerboard::paint(painter, face, 9);
    if (!shown.isNull()) {
        QSizeF size = shown.size();
        // A picture of 128 by 96 becomes about 58.7 by 44 for the 44-wide face, and the clip cuts
        // about 7.3 from each side.
        size.scale(face.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(face.center().x() - size.width() / 2, face.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          shown);
    }
    if (m_hovering)
        painter.fillRect(face, QColor(255, 255, 255, 40));
    // Ends the clip but not the hover scale, which was set before the save.
    painter.restore();
    const bool accent = m_outline != Outline::hairline;
    const qreal width = m_outline == Outline::accentThick ? 1.5 : 1;
    painter.setPen(QPen(Theme::color(accent ? ThemeColor::accent : ThemeColor::hairlineStrong), width));
    // Moved in by half the pen's width, 0.75 for the thick outline, so the stroke does not reach
    // outside the face.
    painter.drawRoundedRect(face.adjusted(width / 2, width / 2, -width / 2, -width / 2), 7, 7);
    if (m_isMain) {
        QFont tagFont = font();
        setTextSize(tagFont, 6.5);
        tagFont.setBold(true);
        painter.setFont(tagFont);
        const QFontMetricsF metrics(tagFont);
        const QRectF tag(face.left() + 2, face.top() + 2, metrics.horizontalAdvance(QStringLiteral("MAIN")) + 6,
                         metrics.height() + 2);
        QPainterPath capsule;
        capsule.addRoundedRect(tag, tag.height() / 2, tag.height() / 2);
        painter.fillPath(capsule, Theme::color(ThemeColor::accent));
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, QStringLiteral("MAIN"));
    }
}

// Builds the header, the strip and the note in that order. `views` refers to the generator's own
// list and is read only while building; the handlers keep copies of the ids instead.
ViewsCard::ViewsCard(app::AppModel& model, bool photoScan, QWidget* parent)
    : CardFrame(10, parent)
{
    setObjectName(QStringLiteral("viewsCard"));
    auto& generator = model.generator();
    const QPointer<generation::GeneratorViewModel> g(&generator);
    const auto& views = generator.extraViews();
    const std::optional<QUuid> inspected = generator.inspectedViewID();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Views"), 11.5, ThemeColor::inkSecondary, QFont::DemiBold, this));
    header->addStretch(1);
    auto* add = quietButton(QStringLiteral("Add"), QStringLiteral("plus"), 12, this, ClickFocus::tabOnly);
    add->setObjectName(QStringLiteral("addViews"));
    // The main photo is not in this list, so it does not use up a place: with a maximum of 3, the
    // third added view turns the button off.
    add->setEnabled(views.size() < generator.maximumExtraViews());
    add->setToolTip(ReadyRules::viewsAddHelp(generator.maximumExtraViews()));
    connect(add, &QPushButton::clicked, this, [this, &model] { chooseViewsViaPanel(model, window()); });
    header->addWidget(add);
    // Offered from two added views on, and not for a photo scan. While a batch runs the button
    // doubles as its progress display: 2 done of 5 reads "Cutting 2/5".
    if (views.size() >= 2 && !photoScan) {
        const auto& progress = generator.batchCutoutProgress();
        auto* cutAll = quietButton(progress ? QStringLiteral("Cutting %1/%2").arg(progress->done).arg(progress->total)
                                            : QStringLiteral("Cut out all"),
                                   progress ? QStringLiteral("hourglass") : QStringLiteral("scissors"), 12, this,
                                   ClickFocus::tabOnly);
        cutAll->setObjectName(QStringLiteral("cutOutAll"));
        // Off during a batch and also during a single cutout, so a second run cannot be started
        // from here.
        cutAll->setEnabled(!progress && !generator.isCuttingOut());
        cutAll->setToolTip(QStringLiteral("Remove the background from every photo. For a scan this matters twice "
                                          "over: photogrammetry rebuilds whatever it was shown, so cutting the room "
                                          "out leaves it only the object."));
        connect(cutAll, &QPushButton::clicked, this, [g] { if (g) g->runBatchCutout(); });
        header->addWidget(cutAll);
    }
    column->addLayout(header);

    auto* strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("viewsStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A holder of 56 plus the row's bottom margin of 4 needs 60, so the minimum of 62 shows the
    // thumbnails whole. The maximum leaves room for a horizontal scroll bar.
    strip->setMaximumHeight(92);
    strip->setMinimumHeight(62);
    strip->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget(strip);
    row->setAutoFillBackground(false);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 4);
    rowLayout->setSpacing(6);

    // The main photo has the thick outline just when no added view is inspected; a click on it
    // clears the inspected id.
    auto* main = new ViewThumbnail(imageOf(generator.originalImage()), imageOf(generator.preparedImage()),
                                   inspected ? ViewThumbnail::Outline::hairline : ViewThumbnail::Outline::accentThick,
                                   true, row);
    main->setObjectName(QStringLiteral("mainThumbnail"));
    main->setToolTip(photoScan ? QStringLiteral("Main photo. Click to preview it.")
                               : QStringLiteral("Main photo. Click to preview it, right-click to remove its background."));
    connect(main, &QAbstractButton::clicked, this, [g] { if (g) g->setInspectedViewID(std::nullopt); });
    if (!photoScan) {
        connect(main, &QWidget::customContextMenuRequested, this, [main, g](const QPoint& at) {
            if (!g)
                return;
            // Shown without a nested event loop: the card is made afresh whenever the
            // generator changes (a cutout finishing), and the menu then goes with it.
            auto* menu = new QMenu(main);
            // The menu deletes itself on closing. Otherwise each right click would leave one more
            // menu behind until the thumbnail goes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Smart Cutout"), [g] {
                if (!g)
                    return;
                // The cutout call takes no id, so the inspected view is cleared first and the main
                // photo is the one on show when it starts. The pointer is checked again because
                // the menu can stay open for a while.
                g->setInspectedViewID(std::nullopt);
                g->runSmartCutout();
            });
            // Read when the menu opens, so the entry matches the cutout at that moment.
            if (g->preparedImage())
                menu->addAction(QStringLiteral("Reset cutout"), [g] { if (g) g->discardCutout(); });
            menu->popup(main->mapToGlobal(at));
        });
    }
    rowLayout->addWidget(main, 0, Qt::AlignTop);

    for (const generation::ExtraView& view : views) {
        // An empty optional equals no id, so with the main photo on show none of the added views
        // counts as inspected.
        const bool isInspected = inspected == view.id;
        // Being inspected takes precedence over having a cutout: a view with both gets the thick
        // outline.
        const auto outline = isInspected      ? ViewThumbnail::Outline::accentThick
                             : view.prepared ? ViewThumbnail::Outline::accent
                                             : ViewThumbnail::Outline::hairline;
        auto* holder = new QWidget(row);
        // The holder is 4 larger than the thumbnail because the remove button spans 36 to 54
        // across and so reaches 2 past the thumbnail's right edge.
        holder->setFixedSize(56, 56);
        auto* thumb = new ViewThumbnail(imageOf(view.image), imageOf(view.prepared), outline, false, holder);
        thumb->setObjectName(QStringLiteral("viewThumbnail"));
        thumb->move(0, 0);
        thumb->setToolTip(photoScan        ? QStringLiteral("One side of the object. Click to preview it.")
                          : view.prepared ? QStringLiteral("Background removed. Click to preview it, right-click to edit the cutout.")
                                          : QStringLiteral("Click to preview it. Right-click to remove this view's background."));
        // Copied because `view` belongs to the generator's list, which may have changed by the
        // time of a click. The flag decides whether the menu offers a reset.
        const QUuid id = view.id;
        const bool hasCutout = view.prepared != nullptr;
        connect(thumb, &QAbstractButton::clicked, this, [g, id] { if (g) g->setInspectedViewID(id); });
        connect(thumb, &QWidget::customContextMenuRequested, this, [thumb, g, id, photoScan, hasCutout](const QPoint& at) {
            if (!g)
                return;
            auto* menu = new QMenu(thumb);
            menu->setObjectName(QStringLiteral("viewMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Set as main photo"), [g, id] { if (g) g->promoteView(id); });
            // Cutout entries are left out for a photo scan, while promoting and removing a view
            // stay available in both cases.
            if (!photoScan) {
                menu->addAction(QStringLiteral("Smart Cutout"), [g, id] { if (g) g->beginViewCutout(id); });
                if (hasCutout)
                    menu->addAction(QStringLiteral("Reset cutout"), [g, id] { if (g) g->resetViewCutout(id); });
            }
            menu->addSeparator();
            menu->addAction(QStringLiteral("Remove view"), [g, id] { if (g) g->removeView(id); });
            menu->popup(thumb->mapToGlobal(at));
        });
        // Created after the thumbnail in the same holder, so it lies on top and takes the clicks
        // where the two overlap.
        auto* remove = new HoverIconButton(QStringLiteral("xmark.circle.fill"), ThemeColor::inkSecondary, 13, 1.12, holder);
        remove->setObjectName(QStringLiteral("removeView"));
        remove->setToolTip(QStringLiteral("Remove this view"));
        remove->setGeometry(36, 0, 18, 18);
        connect(remove, &QAbstractButton::clicked, this, [g, id] { if (g) g->removeView(id); });
        rowLayout->addWidget(holder, 0, Qt::AlignTop);
    }
    rowLayout->addStretch(1);
    // setWidget() turns the row's background fill on, so switching it off has to be repeated after
    // this call; doing it only beforehand would have no effect.
    strip->setWidget(row);
    // The scroll area paints its content's background; the card's shows through instead.
    row->setAutoFillBackground(false);
    strip->viewport()->setAutoFillBackground(false);
    column->addWidget(strip);

    auto* note = new ThemedLabel(ReadyRules::viewsNote(int(views.size()), photoScan), 10.5, ThemeColor::inkTertiary,
                                 QFont::Normal, this);
    note->setObjectName(QStringLiteral("viewsNote"));
    note->setWordWrap(true);
    column->addWidget(note);
}

// The view's id is fixed at construction, so inspecting another view needs a new row. For a photo
// scan only the way back is offered.
InspectingRow::InspectingRow(app::AppModel& model, const QUuid& viewID, bool photoScan, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inspectingRow"));
    const QPointer<generation::GeneratorViewModel> g(&model.generator());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* viewing = new IconLabel(QStringLiteral("eye"), QStringLiteral("Viewing an added photo"), 11,
                                  ThemeColor::inkSecondary, QFont::Normal, this);
    viewing->setSingleLine(); // a short note: wrapped, it took a narrow column beside the buttons
    row->addWidget(viewing);
    row->addStretch(1);
    if (!photoScan) {
        auto* promote = quietButton(QStringLiteral("Set as main photo"), {}, 12, this, ClickFocus::tabOnly);
        promote->setObjectName(QStringLiteral("setAsMain"));
        connect(promote, &QPushButton::clicked, this, [g, viewID] {
            if (!g)
                return;
            // The view is promoted first, then the inspected id is cleared, so the preview goes
            // back to the main photo, which is now this one.
            g->promoteView(viewID);
            g->setInspectedViewID(std::nullopt);
        });
        row->addWidget(promote);
    }
    auto* back = quietButton(QStringLiteral("Back to main photo"), {}, 12, this, ClickFocus::tabOnly);
    back->setObjectName(QStringLiteral("backToMain"));
    // Changes only what is being looked at; the main photo and the added views keep their places.
    connect(back, &QPushButton::clicked, this, [g] { if (g) g->setInspectedViewID(std::nullopt); });
    row->addWidget(back);
}

} // namespace sculptory::ui::editor

#include "moc_ViewsCard.cpp"
