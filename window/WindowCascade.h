#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// New document windows never open exactly over another one: a window whose top-left corner would land
// on an open document window's corner moves down and right, one title bar at a time, to a free spot.
namespace WindowCascade {

// `proposed` and `occupied` are frame top-left corners. The answer keeps the frame within `available`
// (or at least its corner within the screen's first half). When the steps run off the screen the
// cascade starts again at the available area's top-left corner; when no spot is free the proposed
// place stands.
QPoint origin(QPoint proposed, QSize frameSize, const QList<QPoint>& occupied, int step, QRect available);

} // namespace WindowCascade
