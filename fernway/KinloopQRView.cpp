/*
 * Downloads a QR picture once and paints it according to the current phase. The first show event
 * starts `load`, the reply's finished signal leads to `finish`, and `setPhase` repaints and
 * notifies listeners. The spinner's timer runs only while a request is under way.
 */
#include "KinloopQRView.h"

#include "Kinloop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <limits>

namespace fernway {

namespace {

constexpr int kSpinnerTicks = 12;
constexpr int kSpinnerStepMs = 80;

} // namespace

// A NaN, infinite or negative size becomes 0. The widget's side is rounded up to whole points, so
// a size of 100.5 gives a widget of 101 with the square centred inside it.
KinloopQRView::KinloopQRView(Kinloop::QRFlow flow, double size, Kinloop::QRTheme theme, QWidget* parent)
    : QWidget(parent), m_flow(flow), m_size(std::isfinite(size) ? std::max(size, 0.0) : 0.0), m_theme(theme)
{
    const int side = int(std::ceil(std::min(m_size, double(QWIDGETSIZE_MAX))));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("QR code"));
    m_spin = new QTimer(this);
    m_spin->setInterval(kSpinnerStepMs);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % kSpinnerTicks;
        update();
    });
}

KinloopQRView::~KinloopQRView()
{
    // A load still under way ends with the view and reports to nobody.
    if (m_reply) {
        // Disconnecting comes first because `abort` emits finished, which would otherwise run
        // `finish` on a view being destroyed.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

int KinloopQRView::pixelSize() const
{
    // A size of 100.5 gives 301.5, cut to 301. The limit is tested before the cast, since
    // converting a double too large for int is undefined.
    const double pixels = std::floor(m_size * 3);
    return pixels >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(pixels);
}

std::optional<QUrl> KinloopQRView::imageURL() const
{
    return Kinloop::qrCodeURL(m_flow, true, pixelSize(), m_theme);
}

QSize KinloopQRView::sizeHint() const
{
    return QWidget::size();
}

void KinloopQRView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set once and never cleared, so hiding and showing the view again neither repeats a load nor
    // retries a failed one.
    if (!m_loadStarted) {
        m_loadStarted = true;
        load();
    }
}

void KinloopQRView::load()
{
    const std::optional<QUrl> url = imageURL();
    // Like every request of the SDK, never over plain HTTP to another machine.
    if (!url || !isSecureServiceAddress(*url)) {
        setPhase(Phase::failed);
        return;
    }
    m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(QNetworkRequest(*url));
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] { finish(reply); });
    m_spin->start();
    update();
}

void KinloopQRView::finish(QNetworkReply* reply)
{
    reply->deleteLater();
    m_spin->stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status the decision rests on the reply's error and the decoding. With one, a
    // 302 fails even if the reply reports no error.
    const bool refused = status.isValid() && (status.toInt() < 200 || status.toInt() > 299);
    QImage image;
    if (reply->error() != QNetworkReply::NoError || refused || !image.loadFromData(reply->readAll())) {
        setPhase(Phase::failed);
        return;
    }
    // Stored before the phase changes, so that a slot on phaseChanged already finds the picture in
    // `image()`.
    m_image = image;
    setPhase(Phase::loaded);
}

void KinloopQRView::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    update();
    emit phaseChanged(phase);
}

void KinloopQRView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    switch (m_phase) {
    case Phase::failed:
        return;
    case Phase::loaded: {
        // A 300 × 200 picture in a square of 100 becomes about 100 × 66.7, centred.
        QSizeF fitted = QSizeF(m_image.size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
        return;
    }
    case Phase::loading: {
        // A small spinner of ticks, the newest darkest.
        const qreal radius = std::min<qreal>(10, m_size / 4);
        // Squares under 8 points get no spinner, as the radius is a quarter of the size.
        if (radius < 2)
            return;
        painter.translate(square.center());
        QColor ink = palette().color(QPalette::WindowText);
        for (int i = 0; i < kSpinnerTicks; ++i) {
            // Adding the tick count keeps the remainder from going negative. At step 2, tick 2 has
            // age 0 and full opacity, tick 1 has age 1 and about 0.93, and tick 3 has age 11 and
            // about 0.27.
            const int age = (m_spinStep - i + kSpinnerTicks) % kSpinnerTicks;
            ink.setAlphaF(1.0 - 0.8 * age / kSpinnerTicks);
            painter.setPen(QPen(ink, std::max<qreal>(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap));
            painter.save();
            painter.rotate(360.0 * i / kSpinnerTicks);
            painter.drawLine(QPointF(0, -radius * 0.55), QPointF(0, -radius));
            painter.restore();
        }
        return;
    }
    }
}

} // namespace fernway
