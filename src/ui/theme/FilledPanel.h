#pragma once

#include "ui/theme/Theme.h"

#include <QWidget>

namespace sculptory::ui {

// A widget filled edge to edge with one theme colour: a pane's page, a sheet's header bar, a
// list's inset background.
class FilledPanel : public QWidget {
    Q_OBJECT

public:
    explicit FilledPanel(ThemeColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_fill;
};

} // namespace sculptory::ui
