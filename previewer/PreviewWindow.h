#pragma once

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace sculptory::preview {

class PreviewView;

// The previewer's window: the model drawn by the preview page or, when the file cannot be
// previewed at all (missing, empty, too large), the reason in words in its place.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(const QString& pageFolder, QWidget* parent = nullptr);

    // Shows `path` (a local path or a file: address), titled with its name.
    void open(const QString& path);

    PreviewView* view() const { return m_view; }
    // The reason shown instead of the model; empty while the model is shown.
    QString message() const;

private:
    PreviewView* m_view;
    QLabel* m_message;
    QStackedLayout* m_layout;
};

} // namespace sculptory::preview
