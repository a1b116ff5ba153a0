#pragma once

// One line of text cut with an ellipsis when it does not fit; the whole text is its tooltip.

#include <QLabel>

namespace sculptory::ui {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    // `mode` says where the cut goes: Qt::ElideMiddle keeps both ends of a path, Qt::ElideRight
    // the start of a sentence.
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override { return {10, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    Qt::TextElideMode m_mode;
    QString m_full;
};

} // namespace sculptory::ui
