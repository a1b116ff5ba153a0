#pragma once

#include "ui/inspector/InspectorContext.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;

namespace sculptory::ui {

// The inspector's side of crop mode: what the cut does, the keys crop mode knows, "Exact
// values" (a slider and a whole-percent field per box side) and the last crop's outcome.
// Showing it starts from the full box and clears the last outcome; hiding it removes the box.
class EditContent : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kExactOpenKey = "crop.exactOpen";

    struct TrimRow {
        int side;
        QSlider* slider;
        QLineEdit* field;
    };

    EditContent(InspectorContext context, QWidget* parent = nullptr);
    ~EditContent() override;

    QAbstractButton* exactValuesToggle() const { return m_exactToggle; }
    const std::vector<TrimRow>& trimRows() const { return m_rows; }
    QLabel* explanation() const { return m_explanation; }
    // The last crop's result line and its failure line.
    QLabel* statusLine() const { return m_status; }
    QLabel* failureLine() const { return m_failure; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildRows();
    void refresh();
    void writeFraction(int side, double value);

    InspectorContext m_context;
    QLabel* m_explanation = nullptr;
    QAbstractButton* m_exactToggle = nullptr;
    QWidget* m_rowsBox = nullptr;
    std::vector<TrimRow> m_rows;
    QLabel* m_status = nullptr;
    QLabel* m_failure = nullptr;
    bool m_shown = false;
};

} // namespace sculptory::ui
