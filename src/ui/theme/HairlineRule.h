#pragma once

#include <QWidget>

namespace sculptory::ui {

// A one-pixel rule in the theme's hairline colour, following the appearance: across the width
// (between rows and under headers) or, vertical, down the height (between columns).
class HairlineRule : public QWidget {
    Q_OBJECT

public:
    explicit HairlineRule(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sculptory::ui
