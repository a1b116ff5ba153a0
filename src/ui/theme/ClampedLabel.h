#pragma once

// Wrapped text held to a number of lines: the last line shown ends with an ellipsis when the
// text goes on, and the tooltip has it all. A message never shows its middle with its first
// line cut, as a word-wrapped label of fixed height does.

#include <QLabel>

namespace sculptory::ui {

class ClampedLabel : public QLabel {
    Q_OBJECT

public:
    ClampedLabel(int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    // The lines `text` takes at `width` in `font`, at most `maxLines`, the last elided when
    // the text goes on.
    static QStringList clampedLines(const QString& text, const QFont& font, int width, int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    int m_maxLines;
    QString m_full;
};

} // namespace sculptory::ui
