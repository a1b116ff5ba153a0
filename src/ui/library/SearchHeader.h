#pragma once

// The row above the grid while a search or filter narrows the Library: the count line and,
// while searching, the chips that choose what the search looks at.

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace sculptory::ui::library {

class LibraryState;

// A capsule toggle: accent when on, card when off.
class ScopeChip : public QAbstractButton {
    Q_OBJECT

public:
    ScopeChip(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SearchHeader : public QWidget {
    Q_OBJECT

public:
    explicit SearchHeader(LibraryState& state, QWidget* parent = nullptr);
    void refresh();

    QLabel* summary() const { return m_summary; }
    ScopeChip* namesChip() const { return m_names; }
    ScopeChip* enginesChip() const { return m_engines; }
    ScopeChip* fileTypesChip() const { return m_fileTypes; }

private:
    LibraryState& m_state;
    QLabel* m_summary;
    QWidget* m_chips;
    ScopeChip* m_names;
    ScopeChip* m_engines;
    ScopeChip* m_fileTypes;
};

} // namespace sculptory::ui::library
