/*
 * Builds the release notes display and the two dialogs around it. ReleaseNotesList lays out one
 * block per release in the order given; WhatsNewSheet puts it between a header and a Continue
 * button and fits its height to the notes, while ReleaseHistoryView shows all releases at a fixed
 * size. Both dialogs scroll the list through the same helper. Continue runs the callback passed in
 * and does not close the sheet itself, so whoever makes the sheet has to arrange that.
 */
#include "ui/utility/windows/WhatsNewSheet.h"

#include "ui/theme/HairlineRule.h"
#include "ui/theme/Icons.h"
#include "ui/theme/SheetColumn.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sculptory::ui::windows {

namespace {

// The 4-point dot beside a highlight's first line.
class Bullet : public QWidget {
public:
    explicit Bullet(QWidget* parent)
        : QWidget(parent)
    {
        // The dot is drawn from y = 6 to y = 10, so its centre at 8 is the middle of the 16-point
        // height.
        setFixedSize(4, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(ThemeColor::inkTertiary));
        painter.drawEllipse(QRectF(0, 6, 4, 4));
    }
};

QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, which makes long highlights wrap; without this
    // they could be cut off, as there is no horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area takes ownership of the content and becomes its parent, whatever parent it
    // was made with.
    scroll->setWidget(content);
    return scroll;
}

} // namespace

ReleaseNotesList::ReleaseNotesList(const QList<ReleaseNote>& notes, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("releaseNotes"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    for (const ReleaseNote& note : notes) {
        auto* block = new QVBoxLayout;
        block->setSpacing(7);
        block->addWidget(new ThemedLabel(QStringLiteral("Version ") + note.version, pixelFont(12.5, QFont::DemiBold),
                                         ThemeColor::accent, this));
        for (const QString& highlight : note.highlights) {
            auto* line = new QHBoxLayout;
            line->setSpacing(7);
            // Top alignment keeps the dot at the first line when the text wraps over several.
            line->addWidget(new Bullet(this), 0, Qt::AlignTop);
            auto* text = new ThemedLabel(highlight, pixelFont(12.5), ThemeColor::inkSecondary, this);
            text->setWordWrap(true);
            line->addWidget(text, 1);
            block->addLayout(line);
        }
        column->addLayout(block);
    }
    // Takes up spare height, so that a short list stays at the top instead of spreading out.
    column->addStretch(1);
}

WhatsNewSheet::WhatsNewSheet(const QList<ReleaseNote>& notes, std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent)
    , m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("whatsNewSheet"));
    setWindowTitle(QStringLiteral("What's New in Sculptory"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // No outer margins, so the rules reach both edges; the header and footer bring their own.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::icon(QStringLiteral("sparkles"), ThemeColor::accent).pixmap(18, 18));
    header->addWidget(icon);
    header->addWidget(new ThemedLabel(QStringLiteral("What's New in Sculptory"), pixelFont(16, QFont::DemiBold),
                                      ThemeColor::ink, this));
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(new HairlineRule(this));

    auto* list = new ReleaseNotesList(notes, this);
    auto* scroll = scrolling(list, this);
    column->addWidget(scroll, 1);
    column->addWidget(new HairlineRule(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->addStretch(1);
    auto* proceed = new ThemedButton(ThemedButton::Kind::accent, QStringLiteral("Continue"), 13, this);
    proceed->setObjectName(QStringLiteral("continue"));
    proceed->setDefault(true);
    connect(proceed, &QPushButton::clicked, this, [this] {
        // The callback is moved out before it is called, so it runs at most once, even if another
        // click arrives while it is running. An empty callback is skipped.
        if (const auto dismiss = std::exchange(m_onDismiss, nullptr))
            dismiss();
    });
    footer->addWidget(proceed);
    column->addLayout(footer);

    // Follows the notes up to the cap; beyond it the list scrolls between the rules.
    list->adjustSize();
    // The height of everything but the list: 36 + 24 + 2 + 28 = 90, plus the button. With a button
    // of 30 and a list of 200, the sheet is 320 high, unless the cap is lower. A change to the
    // margins or rules above has to be made here too.
    const int chrome = 18 * 2 + 24 + 1 + 1 + 14 * 2 + proceed->sizeHint().height();
    setFixedHeight(qMin(kMaximumHeight, chrome + list->sizeHint().height()));
}

ReleaseHistoryView::ReleaseHistoryView(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("versionHistory"));
    setWindowTitle(QStringLiteral("Version History"));
    setFixedSize(340, 480);
    QVBoxLayout* column = sheetColumn(this, QStringLiteral("Version History"));
    // The stretch of 1 gives the list the height that the rest of the column leaves free.
    column->addWidget(scrolling(new ReleaseNotesList(ReleaseNotes::all(), this), this), 1);
}

} // namespace sculptory::ui::windows

#include "moc_WhatsNewSheet.cpp"
