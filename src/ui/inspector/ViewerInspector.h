#pragma once

#include "ui/inspector/InspectorContext.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace sculptory::ui {

class SegmentedControl;

// The 300-point column beside the viewer: a Look, Shape and Info header over the content of
// the chosen tab, made anew at each switch. Every raise of the model's info request shows
// Info. When the column goes away it turns off the overlays the export panels put on the
// viewer (the camera-path keyframes stay).
class ViewerInspector : public QWidget {
    Q_OBJECT

public:
    enum class Tab { look, shape, info };
    static QString toRaw(Tab tab);
    static std::optional<Tab> tabFromRaw(const QString& raw);

    explicit ViewerInspector(InspectorContext context, QWidget* parent = nullptr);
    ~ViewerInspector() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    SegmentedControl* header() const { return m_header; }
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    InspectorContext m_context;
    Tab m_tab = Tab::look;
    SegmentedControl* m_header = nullptr;
    QPointer<QWidget> m_content;
};

} // namespace sculptory::ui
