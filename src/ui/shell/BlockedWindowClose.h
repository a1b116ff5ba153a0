#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QWidget;

namespace sculptory::ui {

// A window-modal sheet blocks its window, and with it the window's close button: Qt drops
// the desktop's close request for a blocked window. On X11 this filter hears that request
// (WM_DELETE_WINDOW) first and hands it to the window as its close button would, so that
// closing asks or quits as it does without the sheet. Elsewhere it does nothing.
class BlockedWindowClose : public QObject, public QAbstractNativeEventFilter {
public:
    explicit BlockedWindowClose(QWidget* window);
    ~BlockedWindowClose() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_deleteWindow = 0;
    bool m_installed = false;
};

} // namespace sculptory::ui
