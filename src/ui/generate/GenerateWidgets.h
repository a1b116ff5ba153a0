#pragma once

// Small pieces the generate card and the run stages are drawn with. Every colour is a theme
// colour looked up when painting, so the pieces follow a change of appearance.

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QHBoxLayout;

namespace sculptory::ui::generate {

// A text button drawn as a link in the accent colour.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, qreal pointSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A chrome-less button showing a symbol.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, ThemeColor color, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ThemeColor m_color;
    int m_size;
};

// The big rounded picture box of the run stages: a checkerboard or the inset colour behind an
// image fitted 20 points in from the edges, clipped to corners of 12 with a hairline border.
class ImageStage : public QWidget {
    Q_OBJECT
public:
    explicit ImageStage(QWidget* parent = nullptr);
    void present(bool checkerboard, const QImage& image, qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_checkerboard = true;
    QImage m_image;
    qreal m_opacity = 1;
};

// A rounded box filled with a theme colour (at an opacity), optionally outlined.
class FilledBox : public QWidget {
    Q_OBJECT
public:
    FilledBox(ThemeColor fill, qreal radius, qreal opacity = 1.0, QWidget* parent = nullptr);
    void setOutline(std::optional<ThemeColor> outline) { m_outline = outline; update(); }
    void setFill(ThemeColor fill, qreal opacity = 1.0) { m_fill = fill; m_opacity = opacity; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_fill;
    qreal m_radius;
    qreal m_opacity;
    std::optional<ThemeColor> m_outline;
};

// The inspector column of a stage: the panel colour with a hairline along its leading edge.
class PanelColumn : public QWidget {
    Q_OBJECT
public:
    explicit PanelColumn(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A warning notice: a symbol and wrapped text in the warning colour on a 10 % tint of it.
class NoticeBox : public FilledBox {
    Q_OBJECT
public:
    NoticeBox(const QString& text, const QString& symbol, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_text;
};

} // namespace sculptory::ui::generate
