#pragma once

class QPainter;
class QRect;
class QString;

namespace sculptory::ui {

// One line of text in the painter's font and pen, at the left of `rect` and centred in its
// height, cut at the end with an ellipsis where it is wider than the rectangle: the pixels of
//     painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
//                      QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, rect.width()))
// Measuring for the ellipsis shapes the whole text and drawing shapes it again; a line that
// fits with room to spare, nearly every name and subtitle of a list, is shaped once and drawn
// from that layout. Any other line (one near the width or wider, a right-to-left painter, a
// tab or line break, a decorated font) takes the two calls above. Returns whether the line was
// drawn from its one layout.
bool drawElidedLine(QPainter& painter, const QRect& rect, const QString& text);

} // namespace sculptory::ui
