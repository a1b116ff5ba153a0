#pragma once

// Drafts in the Library: a row of draft cards under a header ("Drafts" with the count, or
// "3 matching drafts"), each card opening its draft in the editor or deleting it.

#include "generation/DraftRecord.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace sculptory::ui {
class ImageLoader;
}

namespace sculptory::ui::library {

class DraftCard : public QAbstractButton {
    Q_OBJECT

public:
    DraftCard(generation::DraftRecord draft, std::function<QImage()> picture, QWidget* parent = nullptr);

    const generation::DraftRecord& draft() const { return m_draft; }
    bool isHovering() const { return m_hovering; }
    // The delete button's place (shown only while the pointer is over the card).
    QRect deleteButtonRect() const;
    QSize sizeHint() const override;

signals:
    void openRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    generation::DraftRecord m_draft;
    std::function<QImage()> m_picture;
    bool m_hovering = false;
};

class DraftsSection : public QWidget {
    Q_OBJECT

public:
    enum class Header { drafts, matching };

    DraftsSection(Header header, ImageLoader& images, QString draftsFolder, QWidget* parent = nullptr);

    void setDrafts(const QList<generation::DraftRecord>& drafts);
    QList<DraftCard*> cards() const;

signals:
    void openDraft(const sculptory::generation::DraftRecord& draft);
    void deleteDraft(const sculptory::generation::DraftRecord& draft);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The widest the row can be in the section's first frame.
    int firstFrameWidth() const;
    void addCard(const generation::DraftRecord& draft);
    void addPendingCards();

    Header m_header;
    ImageLoader& m_images;
    QString m_draftsFolder;
    QLabel* m_caption;
    QLabel* m_count = nullptr;
    QWidget* m_row;
    QHBoxLayout* m_rowLayout;
    QList<generation::DraftRecord> m_drafts;
    // Drafts whose cards wait for the section's first frame: no screen shows them at once.
    QList<generation::DraftRecord> m_pendingCards;
    bool m_painted = false;
};

} // namespace sculptory::ui::library
