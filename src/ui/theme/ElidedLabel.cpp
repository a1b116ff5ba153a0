#include "ui/theme/ElidedLabel.h"

#include <algorithm>

namespace sculptory::ui {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    // The label takes the room it is given and never widens its row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    refit();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit()
{
    setText(fontMetrics().elidedText(m_full, m_mode, std::max(contentsRect().width(), 10)));
}

} // namespace sculptory::ui

#include "moc_ElidedLabel.cpp"
