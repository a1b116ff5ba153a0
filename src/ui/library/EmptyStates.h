#pragma once

// The panels of a Library with nothing to show: the welcome of an empty library and the
// general empty-state panel (symbol, title, message, up to two buttons).

#include "ui/library/LibraryTexts.h"
#include "ui/shell/theme/Theme.h"

#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;

namespace sculptory::ui::library {

class LibraryEmptyState : public QWidget {
    Q_OBJECT

public:
    using Run = std::function<void(EmptyStateSpec::Action)>;

    explicit LibraryEmptyState(Run run, QWidget* parent = nullptr);
    void show(const EmptyStateSpec& spec);
    const EmptyStateSpec& spec() const { return m_spec; }

private:
    Run m_run;
    EmptyStateSpec m_spec;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
    QHBoxLayout* m_buttons;
};

class FirstRunLibraryView : public QWidget {
    Q_OBJECT

public:
    FirstRunLibraryView(std::function<void()> openModelFile, std::function<void()> newProject, QWidget* parent = nullptr);
};

// A label drawing one icon of the icon table.
QLabel* symbolLabel(const QString& symbol, ThemeColor color, int size, QWidget* parent);
void setTextColor(QWidget* widget, ThemeColor color);

} // namespace sculptory::ui::library
