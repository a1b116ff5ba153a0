/*
 * Stacks the web view and a message label in one window, and swaps to the label when the view
 * reports an error.
 */
#include "PreviewWindow.h"

#include "PreviewView.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QUrl>

namespace sculptory::preview {

PreviewWindow::PreviewWindow(const QString& pageFolder, QWidget* parent)
    : QWidget(parent)
    , m_view(new PreviewView(pageFolder, this))
    , m_message(new QLabel(this))
    , m_layout(new QStackedLayout(this))
{
    m_message->setObjectName(QStringLiteral("previewMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMargin(24);
    // The first widget added to a stacked layout becomes the current one, so the view shows until
    // an error arrives.
    m_layout->addWidget(m_view);
    m_layout->addWidget(m_message);
    connect(m_view, &PreviewView::prepared, this, [this](const QString& error) {
        if (error.isEmpty())
            return;
        m_message->setText(error);
        m_layout->setCurrentWidget(m_message);
    });
}

void PreviewWindow::open(const QString& path)
{
    // A plain path such as "/tmp/a.glb" has no scheme, so it is not a local-file URL and is used
    // unchanged.
    const QUrl url(path);
    const QString file = url.isLocalFile() ? url.toLocalFile() : path;
    setWindowTitle(QFileInfo(file).fileName());
    // The reset comes before prepare, which can report an error before it returns.
    m_message->clear();
    m_layout->setCurrentWidget(m_view);
    m_view->prepare(file);
}

QString PreviewWindow::message() const
{
    return m_layout->currentWidget() == m_message ? m_message->text() : QString();
}

} // namespace sculptory::preview

#include "moc_PreviewWindow.cpp"
