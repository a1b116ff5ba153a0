#pragma once

#include "ui/theme/ElidedLabel.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace sculptory::ui {

class ThemedButton;

// A small turning ring shown while work runs.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(QWidget* parent = nullptr, int side = 14);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_side;
    int m_angle = 0;
};

// The page layout of every export page: a 330-point preview column on the left (with the
// sheet's live preview above the page's own preview content when the page shows it), a
// scrolling options column on the right and a footer bar across the bottom.
class ExportPane : public QWidget {
    Q_OBJECT

public:
    // `livePreview` is the sheet's live preview (none outside the sheet, or when the page's
    // own preview fills the column); the pane shows it while it lives.
    ExportPane(QWidget* livePreview, bool filesFillColumn, QWidget* parent = nullptr);

    QVBoxLayout* previewContent() const { return m_preview; }
    QVBoxLayout* options() const { return m_options; }
    QHBoxLayout* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* livePreview() const { return m_live; }

    // Hands the live preview back to `owner` (hidden) before the pane goes away.
    void releaseLivePreview(QWidget* owner);

private:
    QPointer<QWidget> m_live;
    QVBoxLayout* m_preview = nullptr;
    QVBoxLayout* m_options = nullptr;
    QHBoxLayout* m_footer = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// The standard footer: a one-line summary, a spinner while work runs, "Cancel" (Escape)
// and the page's main button (Return).
class ExportFooter : public QWidget {
    Q_OBJECT

public:
    ExportFooter(std::function<void()> close, QWidget* parent = nullptr);

    struct Content {
        QString summary;
        QString title;
        QString symbol;
        bool working = false;
        bool disabled = false;
        QString tooltip;
    };
    void setContent(const Content& content);

    ElidedLabel* summaryLabel() const { return m_summary; }
    ThemedButton* cancelButton() const { return m_cancel; }
    ThemedButton* actionButton() const { return m_action; }
    BusySpinner* spinner() const { return m_spinner; }

signals:
    void triggered();

private:
    ElidedLabel* m_summary = nullptr;
    BusySpinner* m_spinner = nullptr;
    ThemedButton* m_cancel = nullptr;
    ThemedButton* m_action = nullptr;
};

} // namespace sculptory::ui
