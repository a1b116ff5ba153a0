/*
 * Stacks a capitalised caption over an empty layout that callers fill through content(), and lets
 * the caption change later without touching that content.
 */
#include "ui/exportpanels/SectionBlock.h"

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sculptory::ui {

SectionBlock::SectionBlock(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_label = themedLabel(QString(), 10, ThemeColor::inkTertiary, QFont::DemiBold, this);
    QFont tracked = m_label->font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_label->setFont(tracked);
    layout->addWidget(m_label);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(6);
    layout->addLayout(m_content);
    // Comes last because setTitle writes to m_label, which has to exist by then.
    setTitle(title);
}

void SectionBlock::setTitle(const QString& title)
{
    m_title = title;
    m_label->setText(title.toUpper());
    // The accessible name keeps the caller's own casing.
    m_label->setAccessibleName(title);
}

} // namespace sculptory::ui

#include "moc_SectionBlock.cpp"
