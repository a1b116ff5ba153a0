#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

namespace sculptory::testing {

// Catches a widget made visible before it had a parent and put into a layout afterwards.
// For that moment it is a window of its own: it flickers on screen and its showing closes
// every open menu and popup. Watches the whole application while it lives.
class StrayWindowWatch final : public QObject {
public:
    StrayWindowWatch();
    ~StrayWindowWatch() override;

    // "Class (objectName)" of each widget caught, in the order found.
    QStringList strays() const { return m_strays; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<const QObject*> m_shownAsWindow;
    QStringList m_strays;
};

} // namespace sculptory::testing
