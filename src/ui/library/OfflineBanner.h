#pragma once

// The strip at the top of the Library while the workspace drive is not connected.

#include <QWidget>

#include <functional>

class QLabel;

namespace sculptory::ui::library {

class OfflineBanner : public QWidget {
    Q_OBJECT

public:
    // `locate` opens the Settings window on its Storage pane.
    explicit OfflineBanner(std::function<void()> locate, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& message);
    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
};

} // namespace sculptory::ui::library
