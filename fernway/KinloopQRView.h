#pragma once

#include "QRCodes.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace fernway {

// Shows a flow's QR code in a square of `size` points. The code is fetched at three times the
// size in pixels (so it stays sharp on dense screens) when the view is first shown; while it
// loads a spinner turns, once loaded the picture is scaled to fit the square, and after a
// failure (or with the SDK not configured) the square stays empty. Nothing is cached: every
// view loads its own picture. Lives on the GUI thread; the download runs in Qt's network
// stack without blocking it.
class KinloopQRView : public QWidget {
    Q_OBJECT

public:
    enum class Phase { loading, loaded, failed };

    KinloopQRView(Kinloop::QRFlow flow, double size, Kinloop::QRTheme theme, QWidget* parent = nullptr);
    ~KinloopQRView() override;

    Kinloop::QRFlow flow() const { return m_flow; }
    // The square's side in points (the size the view was made with).
    double side() const { return m_size; }
    Kinloop::QRTheme theme() const { return m_theme; }

    // The pixels asked for: size × 3, cut to its whole part.
    int pixelSize() const;
    // The PNG's address for that pixel size; nothing before the SDK is configured.
    std::optional<QUrl> imageURL() const;

    Phase phase() const { return m_phase; }
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override;

signals:
    void phaseChanged(Phase phase);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void finish(QNetworkReply* reply);
    void setPhase(Phase phase);

    const Kinloop::QRFlow m_flow;
    const double m_size;
    const Kinloop::QRTheme m_theme;
    Phase m_phase = Phase::loading;
    QImage m_image;
    bool m_loadStarted = false;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_spin = nullptr;
    int m_spinStep = 0;
};

} // namespace fernway
