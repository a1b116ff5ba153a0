#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace sculptory::ui {

class ThemedLabel;
namespace generate {
class FilledBox;
}

// The compact log of a run: closed, a "Log" toggle with the newest line beside it; open, the
// last 8 lines and "Show Full Log". The copy button puts every line on the clipboard. The
// owner keeps the lines and whether the log is open.
class CollapsedLog : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShownLines = 8;

    CollapsedLog(QStringList lines, bool isOpen, bool copyable, QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // The lines the open box shows, oldest first.
    QStringList shownLines() const;
    // The newest line beside the closed toggle; empty when it is hidden.
    QString headerLine() const;
    bool copyButtonShown() const;
    void copy() const;

signals:
    // The toggle was pressed; the owner stores the new state.
    void openChanged(bool open);
    // "Show Full Log" was pressed.
    void showFullLog();

private:
    void refresh();

    QStringList m_lines;
    bool m_open;
    bool m_copyable;
    QWidget* m_toggle = nullptr;
    ThemedLabel* m_newest = nullptr;
    QWidget* m_copyButton = nullptr;
    generate::FilledBox* m_box = nullptr;
    QVBoxLayout* m_boxLayout = nullptr;
    QWidget* m_link = nullptr;
};

} // namespace sculptory::ui
