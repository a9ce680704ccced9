#pragma once

#include <QProxyStyle>

// Fusion, with two parts of its own that a window's first paint would
// otherwise wait for:
// - flat scroll bars: one fill for the groove, a rounded handle and plain
//   arrow triangles. Fusion's (gradients, shadow lines, cached pixmaps) cost
//   about 5 ms of each window's first paint, more than the rest of the window
//   together. The sub-control geometry stays Fusion's, so clicks land where
//   they always did;
// - the menu bar's overflow chevron, drawn here: every menu bar asks for it
//   when it is built, and the icon theme look-up behind Fusion's took about
//   2 ms.
class AppStyle : public QProxyStyle {
public:
    // Takes ownership of base (Fusion when null).
    explicit AppStyle(QStyle* base = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
