#pragma once

#include <QMainWindow>

namespace sculptory::app {

// The main window: the project window, shown at launch.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{1060, 720};
    static constexpr QSize kMinimumSize{920, 640};

    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace sculptory::app
