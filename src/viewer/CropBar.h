#pragma once

#include "mesh/CropBox.h"

#include <QFrame>
#include <QPointer>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace sculptory::viewer {

class CropSession;

// The floating bar of crop mode: box or flat cut, the flat cut's side, Reset, what the cut
// would remove, Cancel and "Crop as New Version". The box belongs to the host, which wires
// the three actions (reset, cancel, crop).
class CropBar : public QFrame {
    Q_OBJECT

public:
    explicit CropBar(CropSession* session, QWidget* parent = nullptr);

    void setBox(const std::optional<mesh::CropBox>& box);
    mesh::CropBox box() const { return m_box.value_or(mesh::CropBox::full()); }

    QString countText() const;
    QToolButton* resetButton() const { return m_reset; }
    QPushButton* cropButton() const { return m_crop; }
    QToolButton* cancelButton() const { return m_cancel; }
    QToolButton* boxModeButton() const { return m_boxMode; }
    QToolButton* flatModeButton() const { return m_flatMode; }
    QComboBox* sidePicker() const { return m_side; }
    QLabel* countLabel() const { return m_count; }
    // The actions under the controls instead of beside them, for a viewport narrower than the
    // bar's one row.
    void setStacked(bool stacked);
    bool isStacked() const;

signals:
    void resetRequested();
    void cancelRequested();
    void cropRequested();
    // Switching mode or side starts again from the full box.
    void boxEdited(const mesh::CropBox& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<CropSession> m_session;
    std::optional<mesh::CropBox> m_box;
    QToolButton* m_boxMode = nullptr;
    QToolButton* m_flatMode = nullptr;
    QComboBox* m_side = nullptr;
    QToolButton* m_reset = nullptr;
    QLabel* m_count = nullptr;
    QBoxLayout* m_rows = nullptr;
    QFrame* m_divider = nullptr;
    QToolButton* m_cancel = nullptr;
    QPushButton* m_crop = nullptr;
};

} // namespace sculptory::viewer
