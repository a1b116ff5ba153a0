#pragma once

// The panels of a Library with nothing to show: the welcome of an empty library and the
// general empty-state panel (symbol, title, message, up to two buttons).

#include "ui/library/LibraryTexts.h"
#include "ui/theme/Theme.h"

#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;

namespace sculptory::ui {
class SymbolIcon;
}

namespace sculptory::ui::library {

class LibraryEmptyState : public QWidget {
    Q_OBJECT

public:
    using Run = std::function<void(EmptyStateContent::Action)>;

    explicit LibraryEmptyState(Run run, QWidget* parent = nullptr);
    void show(const EmptyStateContent& content);
    const EmptyStateContent& content() const { return m_content; }

private:
    Run m_run;
    EmptyStateContent m_content;
    SymbolIcon* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
    QHBoxLayout* m_buttons;
};

class FirstRunLibraryView : public QWidget {
    Q_OBJECT

public:
    FirstRunLibraryView(std::function<void()> openModelFile, std::function<void()> newProject, QWidget* parent = nullptr);
};

void setTextColor(QWidget* widget, ThemeColor color);

} // namespace sculptory::ui::library
