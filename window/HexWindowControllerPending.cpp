// Entry points whose bodies belong to other commands of the window. Each beeps
// until its command is built; the owner of a command moves its function from
// here into the command's own file.
#include "window/HexWindowController.h"

#include "interaction/Interaction.h"

void HexWindowController::presentSearchPanel(bool)
{
    assertMainThread();
    interaction().beep();
}
