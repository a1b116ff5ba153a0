#pragma once

#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace sculptory::ui {

class ThemedButton;

// A selectable card with a title over a subtitle: accent-soft and outlined in the accent
// while selected, the card colour with a strong hairline otherwise.
class CardButton : public QAbstractButton {
    Q_OBJECT

public:
    CardButton(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return m_subtitle; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_subtitle;
    bool m_selected = false;
};

// A 28 × 22 colour swatch, rounded by 6 points, outlined in the accent (2 points) while
// selected; `fill` paints what it shows.
class SwatchButton : public QAbstractButton {
    Q_OBJECT

public:
    using Fill = std::function<void(QPainter& painter, const QRectF& rect)>;

    SwatchButton(const QString& name, Fill fill, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // A symbol drawn in white over the fill (the custom swatch's eyedropper).
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override { return {28, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill m_fill;
    QString m_symbol;
    bool m_selected = false;
};

// The footer bar of an export page: the summary (one line, shortened in the middle), a
// spinner while working, "Cancel" (Escape) and the action button (Return).
class PageFooter : public QWidget {
    Q_OBJECT

public:
    PageFooter(const QString& symbol, std::function<void()> close, QWidget* parent = nullptr);

    void setSummary(const QString& summary);
    QString summary() const { return m_summary; }
    void setTitle(const QString& title);
    void setWorking(bool working);
    bool isWorking() const;
    void setActionEnabled(bool enabled);
    // Shows "Cancel Render" beside the spinner, for work the page can stop.
    void setStoppable(bool stoppable);
    ThemedButton* actionButton() const { return m_action; }
    ThemedButton* cancelButton() const { return m_cancel; }
    ThemedButton* stopButton() const { return m_stop; }

signals:
    void triggered();
    void stopRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_summary;
    QLabel* m_summaryLabel = nullptr;
    QWidget* m_spinner = nullptr;
    ThemedButton* m_stop = nullptr;
    ThemedButton* m_cancel = nullptr;
    ThemedButton* m_action = nullptr;
};

// The two-column layout of an export page: a 330-point preview column beside a scrolling
// options column, the footer across the bottom. While the sheet has a live preview and the
// page does not fill the column with its own files, the column shows "PREVIEW", the live
// preview and, under it, the page's preview content cut to 200 points.
class ExportPage : public QWidget {
    Q_OBJECT

public:
    // `livePreview` is the sheet's (may be null); when the page goes away it hands it back,
    // hidden, to `releaseTo`.
    ExportPage(QWidget* livePreview, QWidget* releaseTo, bool filesFillColumn, QWidget* parent = nullptr);
    ~ExportPage() override;

    QVBoxLayout* previewContent() const { return m_previewContent; }
    QVBoxLayout* options() const { return m_options; }
    void setFooter(QWidget* footer);
    void setFilesFillColumn(bool fill);
    bool filesFillColumn() const { return m_filesFill; }
    QScrollArea* optionsScroll() const { return m_scroll; }

private:
    void placeLivePreview();

    QPointer<QWidget> m_live;
    QPointer<QWidget> m_releaseTo;
    bool m_filesFill = false;
    QLabel* m_previewLabel = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_previewHolder = nullptr;
    QVBoxLayout* m_previewContent = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_options = nullptr;
    QVBoxLayout* m_footerSlot = nullptr;
};

// A caption in capitals, 10 points semibold, tertiary ink, over a content column.
QWidget* fieldColumn(const QString& title, QWidget* content, QWidget* parent = nullptr);

} // namespace sculptory::ui
