#pragma once

// The attributions the licences of the models in use require, then a note on everything else.
// Which credits appear depends on the engines present on this computer.

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui::windows {

struct Credit {
    QString role;
    QString name;
    QString license;
    friend bool operator==(const Credit&, const Credit&) = default;
};

// DINOv3 always; Stability AI once when an sf3d or spar3d engine is present; SAM 3D Objects
// when its engine is. A row is present when it is installed or has a developer setup.
QList<Credit> credits(const QList<storage::ModelManifest>& generators,
                      const std::function<bool(const storage::ModelManifest&)>& isPresent);
QList<Credit> credits(const app::AppModel& model);

class LicensesSheet : public QDialog {
    Q_OBJECT

public:
    LicensesSheet(app::AppModel& model, QWidget* parent = nullptr);

    static QString note();

private:
    void rebuild();

    app::AppModel& m_model;
    QVBoxLayout* m_list;
};

} // namespace sculptory::ui::windows
