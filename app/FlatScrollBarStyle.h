#pragma once

#include <QProxyStyle>

// Fusion with flat scroll bars: one fill for the groove, a rounded handle and
// plain arrow triangles. Fusion's own scroll bars (gradients, shadow lines and
// cached pixmaps) cost about 5 ms of each window's first paint, more than the
// rest of the window together. The sub-control geometry stays Fusion's, so
// clicks land where they always did.
class FlatScrollBarStyle : public QProxyStyle {
public:
    // Takes ownership of base (Fusion when null).
    explicit FlatScrollBarStyle(QStyle* base = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
