/*
 * Chooses between Qt's dialogs and an installed replacement through one process-wide pointer,
 * which interaction() reads afresh on each call.
 */
#include "platform/gui/Interaction.h"

#include "platform/gui/QtInteraction.h"

namespace {
Interaction* gReplacement = nullptr;
}

void Interaction::showMessage(QWidget* parent, const QString& title, const QString& message)
{
    AlertSpec alert;
    alert.messageText = title;
    alert.informativeText = message;
    runAlert(parent, alert);
}

Interaction& interaction()
{
    if (gReplacement)
        return *gReplacement;
    // Constructed by the first call that finds no replacement, then kept until the program ends.
    static QtInteraction qtInteraction;
    return qtInteraction;
}

void setInteraction(Interaction* replacement)
{
    gReplacement = replacement;
}
