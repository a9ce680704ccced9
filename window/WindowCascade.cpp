#include "window/WindowCascade.h"

namespace WindowCascade {

QPoint origin(QPoint proposed, QSize frameSize, const QList<QPoint>& occupied, int step, QRect available)
{
    if (step <= 0 || !occupied.contains(proposed))
        return proposed;
    // Within the screen: the whole frame, or at least its corner in the screen's first half, so that
    // a window nearly as large as the screen still cascades and its title bar stays in reach.
    auto fitsAlong = [](int origin, int extent, int start, int length) {
        return origin >= start && (origin + extent <= start + length || origin < start + length / 2);
    };
    auto fits = [&](QPoint p) {
        return !available.isValid()
            || (fitsAlong(p.x(), frameSize.width(), available.left(), available.width())
                && fitsAlong(p.y(), frameSize.height(), available.top(), available.height()));
    };
    const QPoint diagonal(step, step);
    // Down the diagonal from the proposed place; off the screen, once more from the screen's corner.
    for (QPoint start : {proposed + diagonal, available.isValid() ? available.topLeft() : proposed + diagonal}) {
        for (QPoint candidate = start; fits(candidate); candidate += diagonal) {
            if (!occupied.contains(candidate))
                return candidate;
        }
    }
    return proposed;
}

} // namespace WindowCascade
