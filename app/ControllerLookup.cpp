#include "app/ControllerLookup.h"

#include <QApplication>
#include <QWidget>

namespace ControllerLookup {

HexWindowController* controllerForWindow(const QWidget*)
{
    return nullptr;
}

HexWindowController* current(const QList<QWidget*>&)
{
    return nullptr;
}

} // namespace ControllerLookup
