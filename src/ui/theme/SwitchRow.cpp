/*
 * A settings row with a title and optional subtitle on the left and a switch on the right. The
 * switch holds the state: the row keeps no copy, reads and writes it there, and passes its toggled
 * signal on. That signal also fires when setChecked() changes the value from code.
 */
#include "ui/theme/SwitchRow.h"

#include "ui/theme/ThemedLabels.h"
#include "ui/theme/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sculptory::ui {

SwitchRow::SwitchRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_title = themedLabel(title, 12.5, ThemeColor::ink, QFont::Medium, this);
    m_subtitle = themedLabel(subtitle, 10.5, ThemeColor::inkTertiary, QFont::Normal, this);
    m_subtitle->setWordWrap(true);
    // Hidden when empty, so the layout gives it no height and the title stays centred beside the
    // switch.
    m_subtitle->setVisible(!subtitle.isEmpty());
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    row->addLayout(lines, 1);
    m_toggle = new ToggleSwitch(this);
    m_toggle->setAccessibleName(title);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    connect(m_toggle, &QAbstractButton::toggled, this, &SwitchRow::toggled);
}

void SwitchRow::setChecked(bool on)
{
    if (m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
}

bool SwitchRow::isChecked() const
{
    return m_toggle->isChecked();
}

void SwitchRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SwitchRow::subtitle() const
{
    return m_subtitle->text();
}

void SwitchRow::setSwitchEnabled(bool enabled)
{
    m_toggle->setEnabled(enabled);
    // Has to follow setEnabled(), because restyle() reads the switch's state to choose the title
    // colour.
    restyle();
}

void SwitchRow::restyle()
{
    setThemeColor(m_title, m_toggle->isEnabled() ? ThemeColor::ink : ThemeColor::inkTertiary);
}

} // namespace sculptory::ui

#include "moc_SwitchRow.cpp"
