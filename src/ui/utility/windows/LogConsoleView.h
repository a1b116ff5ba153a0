#pragma once

// The log strip under the project window's content: the generation log as it arrives, with
// copy-all and hide buttons. It shows the lines of its source (the generation coordinator:
// any object with a "logLines" string-list property and its change signal) and keeps none
// of its own.

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace sculptory::ui::windows {

class LogConsoleView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 190;

    // `hide` runs when the close button is clicked.
    LogConsoleView(QObject& source, std::function<void()> hide, QWidget* parent = nullptr);

    QPlainTextEdit* list() const { return m_list; }
    bool showsPlaceholder() const;

private slots:
    void showLines();

private:
    void copyAll();
    void scrollToLast();
    QStringList lines() const;

    QObject& m_source;
    std::function<void()> m_hide;
    QStackedWidget* m_stack;
    QPlainTextEdit* m_list;
    QLabel* m_placeholder;
    qsizetype m_shownCount = -1;
};

} // namespace sculptory::ui::windows
