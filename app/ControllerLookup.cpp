#include "app/ControllerLookup.h"

#include "document/DocumentController.h"
#include "document/HexDocument.h"
#include "window/HexWindowController.h"
#include "window/WindowWidgets.h"

#include <QApplication>
#include <QWidget>

namespace ControllerLookup {

HexWindowController* controllerForWindow(const QWidget* window)
{
    // A dialog on a window, at any depth, belongs to that window's controller.
    for (const QWidget* widget = window; widget; widget = widget->parentWidget()) {
        if (HexWindowController* controller = HexWindowController::controllerOwning(widget->window()))
            return controller;
        widget = widget->window();
    }
    return nullptr;
}

HexWindowController* current(const QList<QWidget*>& windowsFrontToBack)
{
    if (HexWindowController* controller = controllerForWindow(QApplication::activeWindow()))
        return controller;
    // A window that was only hidden, or whose close is still running, is not
    // found; nor is a minimised one, which the desktop does not count as shown.
    for (QWidget* window : windowsFrontToBack) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        if (HexWindowController* controller = controllerForWindow(window))
            return controller;
    }
    const std::vector<std::shared_ptr<Document>> documents = DocumentController::shared().documents();
    for (const std::shared_ptr<Document>& document : documents) {
        if (!dynamic_cast<HexDocument*>(document.get()))
            continue;
        for (const auto& windowController : document->windowControllers()) {
            auto* controller = dynamic_cast<HexWindowController*>(windowController.get());
            if (!controller || !controller->hasWindow())
                continue;
            const QWidget* window = controller->window();
            if (window->isVisible() && !window->isMinimized())
                return controller;
        }
    }
    return nullptr;
}

} // namespace ControllerLookup
