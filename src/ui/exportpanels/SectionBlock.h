#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace sculptory::ui {

// A titled block of an export page: the title in small semibold capitals in the tertiary ink,
// 8 points above its content. The title can change (the angle count of a batch).
class SectionBlock : public QWidget {
    Q_OBJECT

public:
    explicit SectionBlock(const QString& title, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    QLabel* titleLabel() const { return m_label; }
    QVBoxLayout* content() const { return m_content; }

private:
    QString m_title;
    QLabel* m_label = nullptr;
    QVBoxLayout* m_content = nullptr;
};

} // namespace sculptory::ui
