#pragma once

#include <QWidget>

namespace sculptory::ui {

// A one-pixel horizontal rule in the theme's hairline colour, following the appearance.
class HairlineRule : public QWidget {
    Q_OBJECT

public:
    explicit HairlineRule(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sculptory::ui
