#pragma once

#include "storage/ModelManifest.h"
#include "ui/generate/EngineCatalogue.h"
#include "ui/generate/GeneratePlan.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}

namespace sculptory::ui {

// The popover of the generate card's "Change…" button: a search field, the Auto row, the
// engines in the groups "Installed", "Get more" and "Can't use now", and "Manage Engines…".
// Typing narrows the list; the arrow keys and the pointer move a highlight over the engines
// that can be chosen, Return or a click chooses. It keeps only its search, its highlight and
// its focus; every choice leaves through one of the presenter's actions.
class EnginePickerPopover : public QFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const storage::ModelManifest&)> onChoose;
        std::function<void()> onChooseAuto;
        std::function<void()> onManage;
    };

    struct Row {
        storage::ModelManifest manifest;
        GeneratePlan::EngineGroup group = GeneratePlan::EngineGroup::installed;
        std::optional<QString> reason;
    };

    EnginePickerPopover(app::AppModel& model, EngineCatalogue catalogue, int photoCount, Actions actions, bool scrolls,
                        QWidget* parent = nullptr);

    // Shows the popover with its top-left corner at `globalTopLeft`, the search focused and
    // the selected engine highlighted.
    void popUp(const QPoint& globalTopLeft);

    QString query() const;
    void setQuery(const QString& query);
    const std::optional<QString>& highlighted() const { return m_highlighted; }
    void setHighlighted(const std::optional<QString>& id);

    // The listed engines with their groups, in display order, and those of them that can be chosen.
    QList<Row> rows() const;
    QList<Row> actionable() const;
    // The second line of an engine row.
    QString subtitle(const Row& row) const;

    void move(int step);
    void chooseHighlighted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildList();
    QWidget* autoRow();
    QWidget* engineRow(const Row& row);
    void queryEdited();

    app::AppModel& m_model;
    EngineCatalogue m_catalogue;
    int m_photoCount;
    Actions m_actions;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    std::optional<QString> m_highlighted;
    bool m_rebuildPending = false;
};

} // namespace sculptory::ui
