#pragma once

#include <QAbstractButton>
#include <QVariant>

#include <vector>

namespace sculptory::ui {

// A full-width field showing the current choice's title and a chevron; a click opens a list
// under it with the current choice checked; a row click writes that value and closes it.
class DropdownField : public QAbstractButton {
    Q_OBJECT

public:
    struct Option {
        QVariant value;
        QString title;
    };

    DropdownField(std::vector<Option> options, QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    void setSelection(const QVariant& value);
    QString currentTitle() const;
    bool isOpen() const { return m_popup != nullptr; }
    // The list while it is open.
    QWidget* popup() const { return m_popup; }

    QSize sizeHint() const override;

signals:
    void activated(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleList();

    std::vector<Option> m_options;
    QVariant m_selection;
    QWidget* m_popup = nullptr;
};

} // namespace sculptory::ui
