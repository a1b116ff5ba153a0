#pragma once

#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QWidget>

#include <optional>

class QColor;
class QImage;
class QPainter;
class QPainterPath;
class QRectF;

namespace sculptory::ui {

// A 7 × 7 dot in one theme colour.
class StatusDot : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(ThemeColor color, QWidget* parent = nullptr);
    void setColor(ThemeColor color);
    ThemeColor color() const { return m_color; }
    QSize sizeHint() const override { return {7, 7}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor m_color;
};

// A capsule with a short bold monospaced text: solid (white text on the colour) or tinted
// (the colour on a 10 % tint of it).
class TagChip : public QWidget {
    Q_OBJECT

public:
    TagChip(QString text, ThemeColor color, bool filled, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;

    QString m_text;
    ThemeColor m_color;
    bool m_filled;
};

// A rectangle with rounded corners as a path.
QPainterPath roundedPath(const QRectF& rect, qreal radius);
// Outlines a rounded rectangle with a line of `width` drawn inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1);

// Where `content` lands when scaled to fit `room` (or to fill it) keeping its aspect ratio,
// centred; empty when either is empty.
QRectF fittedRect(const QSizeF& content, const QRectF& room, bool fill = false);
// Draws `image` fitted (or filling) and centred in `room`.
void paintFitted(QPainter& painter, const QImage& image, const QRectF& room, bool fill = false);
// Paints the floating capsule of overlay controls over `widget`'s whole rect: fully rounded
// ends, the raised panel colour at `opacity`, a hairline edge.
void paintControlCapsule(QWidget& widget, qreal opacity);

// The transparency checkerboard: checkerA everywhere, checkerB where row + column is odd.
class Checkerboard : public QWidget {
    Q_OBJECT

public:
    explicit Checkerboard(qreal square = 8, QWidget* parent = nullptr);
    // Paints the board over `rect`, inside the painter's clip; the top-left square is always
    // checkerA.
    static void paint(QPainter& painter, const QRectF& rect, qreal square);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_square;
};

// How a picture is shown on the transparency checkerboard (the source photo and its thumbnails,
// a cut-out subject): the board in squares of `square` points clipped to corners of `radius`,
// the image fitted `inset` points in from the edges (or filling the box, cropped), and an
// optional outline `outlineWidth` wide drawn inside the edge.
struct CheckerPicture {
    qreal radius = 0;
    qreal square = 8;
    qreal inset = 0;
    bool fill = false;
    std::optional<ThemeColor> outline = {};
    qreal outlineWidth = 1;
};
// Paints `image` (none: the board alone) into `box` as `look` says; the painter is left
// antialiased and unclipped.
void paintCheckerPicture(QPainter& painter, const QRectF& box, const QImage* image, const CheckerPicture& look);

// A card: the card colour in a rounded rectangle with a hairline border and a faint shadow.
class CardFrame : public QFrame {
    Q_OBJECT

public:
    explicit CardFrame(qreal radius = 10, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

// A chrome-less icon button that brightens (and optionally grows) while the pointer is over
// it, like the console toggle and the warning icons.
class HoverIconButton : public QAbstractButton {
    Q_OBJECT

public:
    HoverIconButton(const QString& symbol, ThemeColor color, int iconSize, qreal hoverScale = 1.12,
                    QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, ThemeColor color);
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    ThemeColor m_color;
    int m_iconSize;
    qreal m_hoverScale;
    bool m_hovering = false;
};

} // namespace sculptory::ui
