#include "ui/library/DraftsSection.h"

#include "ui/library/CardPainting.h"
#include "ui/library/EmptyStates.h"
#include "ui/library/LibraryTexts.h"
#include "ui/theme/DevicePixels.h"
#include "ui/theme/ElidedLine.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ImageLoader.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeColorLabel.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace sculptory::ui::library {

namespace {

constexpr int kCardWidth = 150 + 16;
constexpr int kPictureHeight = 108;
constexpr QRect kPicture(8, 8, 150, kPictureHeight);
constexpr qreal kPictureRadius = 8;

// What every card of one size shows under its picture and texts: the card with its hairline
// and the checkerboard of the picture area.
void paintCardFace(QPainter& painter, const QSize& size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(ThemeColor::hairline), 1));
    painter.setBrush(Theme::color(ThemeColor::card));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.save();
    painter.setClipPath(roundedPath(QRectF(kPicture), kPictureRadius));
    Checkerboard::paint(painter, QRectF(kPicture), 9);
    painter.restore();
}

// The face drawn once into a pixmap all cards share, for their one size, the pixel scale and
// the appearance, when the painter maps the card onto whole device pixels (a null pixmap
// otherwise: then the card paints its face itself).
QPixmap sharedCardFace(const QPainter& painter, const QSize& size)
{
    const qreal scale = wholePixelScale(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    if (scale == 0)
        return {};
    struct Made {
        QSize size;
        qreal scale = 0;
        bool dark = false;
        QPixmapCache::Key key;
    };
    static Made made; // painting happens on the GUI thread only
    const bool dark = Theme::instance().isDark();
    QPixmap face;
    if (made.size == size && made.scale == scale && made.dark == dark && QPixmapCache::find(made.key, &face))
        return face;
    face = QPixmap(qRound(size.width() * scale), qRound(size.height() * scale));
    face.setDevicePixelRatio(scale);
    face.fill(Qt::transparent);
    QPainter facePainter(&face);
    paintCardFace(facePainter, size);
    facePainter.end();
    QPixmapCache::remove(made.key);
    made = {size, scale, dark, QPixmapCache::insert(face)};
    return face;
}

} // namespace

DraftCard::DraftCard(generation::DraftRecord draft, std::function<QImage()> picture, QWidget* parent)
    : QAbstractButton(parent)
    , m_draft(std::move(draft))
    , m_picture(std::move(picture))
{
    setObjectName(QStringLiteral("draftCard"));
    setToolTip(QStringLiteral("Reopen this draft to keep editing or generate it"));
    setAccessibleName(m_draft.name);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    connect(this, &QAbstractButton::clicked, this, &DraftCard::openRequested);
}

QSize DraftCard::sizeHint() const
{
    return {kCardWidth, 8 + kPictureHeight + 6 + 18 + 2 + 16 + 8};
}

QRect DraftCard::deleteButtonRect() const
{
    return QRect(8 + 150 - 6 - 24, 8 + 6, 24, 24);
}

void DraftCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const QPixmap face = sharedCardFace(painter, size()); !face.isNull())
        painter.drawPixmap(0, 0, face);
    else
        paintCardFace(painter, size());
    painter.setRenderHint(QPainter::Antialiasing);

    // The picture (six points in from the area's edges) and the delete button clear the area's
    // round corners: neither needs clipping to them.
    const QImage image = m_picture ? m_picture() : QImage();
    if (!image.isNull()) {
        const QRect box = kPicture.adjusted(6, 6, -6, -6);
        const QSize size = image.size().scaled(box.size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                                size.width(), size.height()),
                          image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    if (m_hovering) {
        const QRect button = deleteButtonRect();
        QColor fill = Theme::color(ThemeColor::card);
        fill.setAlphaF(0.8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(button);
        Icons::icon(QStringLiteral("trash"), ThemeColor::ink).paint(&painter, button.adjusted(5, 5, -5, -5));
    }

    painter.setFont(sizedFont(font(), 9.5, QFont::Medium));
    painter.setPen(Theme::color(ThemeColor::ink));
    const QRect name(8, kPicture.bottom() + 1 + 6, 150, 18);
    drawElidedLine(painter, name, m_draft.name);

    const PresetLabel preset = draftPresetLabel(m_draft.presetRaw);
    painter.setFont(sizedFont(font(), 8.5));
    painter.setPen(Theme::color(ThemeColor::inkSecondary));
    const QRect row(8, name.bottom() + 1 + 2, 150, 16);
    Icons::icon(preset.symbol, ThemeColor::inkSecondary).paint(&painter, QRect(row.left(), row.top() + 2, 12, 12));
    QString text = preset.title;
    const QString views = draftViewsText(m_draft.viewsHavePrepared.size());
    if (!views.isEmpty())
        text += QLatin1Char(' ') + views;
    drawElidedLine(painter, row.adjusted(16, 0, 0, 0), text);
}

void DraftCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void DraftCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void DraftCard::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    if (!m_hovering && rect().contains(event->position().toPoint())) {
        m_hovering = true;
        update();
    }
}

void DraftCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_hovering && deleteButtonRect().contains(event->position().toPoint())) {
        setDown(false);
        emit deleteRequested();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void DraftCard::contextMenuEvent(QContextMenuEvent* event)
{
    // No nested event loop: the section is rebuilt when the drafts change, card and menu with it.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Open in editor"), this, &DraftCard::openRequested);
    menu->addAction(QStringLiteral("Delete draft"), this, &DraftCard::deleteRequested);
    menu->popup(event->globalPos());
}

DraftsSection::DraftsSection(Header header, ImageLoader& images, QString draftsFolder, QWidget* parent)
    : QWidget(parent)
    , m_header(header)
    , m_images(images)
    , m_draftsFolder(std::move(draftsFolder))
{
    setObjectName(header == Header::drafts ? QStringLiteral("draftsSection") : QStringLiteral("matchingDraftsSection"));
    // A caption over one row of cards: never taller, whatever height the page has left.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    if (header == Header::drafts)
        headerRow->addWidget(new SymbolIcon(QStringLiteral("tray.full"), ThemeColor::inkSecondary, 14, 0, this));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("draftsCaption"));
    m_caption->setFont(sizedFont(m_caption->font(), 9.5, header == Header::drafts ? QFont::DemiBold : QFont::Medium));
    setTextColor(m_caption, ThemeColor::inkSecondary);
    headerRow->addWidget(m_caption);
    if (header == Header::drafts) {
        m_count = new QLabel(this);
        m_count->setObjectName(QStringLiteral("draftsCount"));
        QFont mono = sizedFont(m_count->font(), 8.5);
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        m_count->setFont(mono);
        setTextColor(m_count, ThemeColor::inkTertiary);
        headerRow->addWidget(m_count);
    }
    headerRow->addStretch(1);
    column->addLayout(headerRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_row = new QWidget(scroll);
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 2);
    m_rowLayout->setSpacing(12);
    m_rowLayout->addStretch(1);
    scroll->setWidget(m_row);
    scroll->setFixedHeight(DraftCard(generation::DraftRecord{}, {}).sizeHint().height() + 16);
    column->addWidget(scroll);
}

void DraftsSection::setDrafts(const QList<generation::DraftRecord>& drafts)
{
    if (m_header == Header::drafts) {
        m_caption->setText(QStringLiteral("Drafts"));
        m_count->setText(QString::number(drafts.size()));
    } else {
        m_caption->setText(matchingDraftsCaption(drafts.size()));
    }
    if (drafts == m_drafts)
        return;
    m_drafts = drafts;
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Before the section is first drawn (the library read at start), only the cards its window
    // can show are made, and one more; the others follow once that frame is drawn.
    qsizetype madeNow = drafts.size();
    if (!m_painted) {
        if (const int wide = firstFrameWidth(); wide > 0)
            madeNow = std::min<qsizetype>(drafts.size(), wide / (kCardWidth + m_rowLayout->spacing()) + 1);
    }
    m_pendingCards = drafts.mid(madeNow);
    for (qsizetype i = 0; i < madeNow; ++i)
        addCard(drafts.at(i));
    m_rowLayout->addStretch(1);
}

int DraftsSection::firstFrameWidth() const
{
    // The row is never wider than its window, whose size is set before it is first shown;
    // a window that will fill its screen, or has no size of its own yet, is bounded by the
    // screens instead.
    const QWidget* shell = window();
    const bool fillsScreen = shell->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (shell->testAttribute(Qt::WA_Resized) && !fillsScreen)
        return shell->width();
    const QScreen* shownOn = screen();
    return shownOn ? shownOn->virtualSize().width() : 0;
}

void DraftsSection::addCard(const generation::DraftRecord& draft)
{
    // The picture comes from a worker; the card repaints when it arrives.
    const QString folder = QDir(m_draftsFolder).filePath(draft.id);
    // The picture's key changes with each save of the draft (its time in milliseconds, cheaper
    // to write than a date).
    const QString key = QStringLiteral("draft:") + draft.id + QLatin1Char('#') + QString::number(draft.updatedAt.toMSecsSinceEpoch());
    const bool prepared = draft.hasPrepared;
    auto* card = new DraftCard(
        draft,
        [this, key, folder, prepared] {
            return m_images
                .image(key,
                       [folder, prepared] {
                           const QDir dir(folder);
                           QImage image;
                           if (prepared)
                               image = ImageLoader::readScaled(dir.filePath(QStringLiteral("prepared.png")));
                           if (image.isNull())
                               image = ImageLoader::readScaled(dir.filePath(QStringLiteral("primary.png")));
                           return image;
                       })
                .value_or(QImage());
        },
        m_row);
    card->setFixedSize(card->sizeHint());
    connect(&m_images, &ImageLoader::loaded, card, [card, key](const QString& loaded) {
        if (loaded == key)
            card->update();
    });
    connect(card, &DraftCard::openRequested, this, [this, draft] { emit openDraft(draft); });
    connect(card, &DraftCard::deleteRequested, this, [this, draft] { emit deleteDraft(draft); });
    // In order, before the stretch that closes the row once it is there.
    const int stretch = m_rowLayout->count() - 1;
    const bool stretchLast = stretch >= 0 && m_rowLayout->itemAt(stretch)->spacerItem();
    m_rowLayout->insertWidget(stretchLast ? stretch : m_rowLayout->count(), card);
}

void DraftsSection::addPendingCards()
{
    const QList<generation::DraftRecord> pending = std::exchange(m_pendingCards, {});
    for (const auto& draft : pending)
        addCard(draft);
}

void DraftsSection::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    if (!m_pendingCards.isEmpty())
        QMetaObject::invokeMethod(this, &DraftsSection::addPendingCards, Qt::QueuedConnection);
}

QList<DraftCard*> DraftsSection::cards() const
{
    return m_row->findChildren<DraftCard*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace sculptory::ui::library

#include "moc_DraftsSection.cpp"
