/*
 * Answers alerts from queued button titles; destroying it restores Qt's dialogs, even if another
 * replacement was installed before it.
 */
#include "platform/gui/RecordingInteraction.h"

RecordingInteraction::RecordingInteraction()
{
    setInteraction(this);
}

RecordingInteraction::~RecordingInteraction()
{
    setInteraction(nullptr);
}

int RecordingInteraction::runAlert(QWidget*, const AlertSpec& alert)
{
    alerts.append(alert);
    if (onAlert)
        onAlert(alert);
    if (answers.empty())
        return 0;
    const QString title = answers.front();
    // Taken off the queue even when the alert has no such button, which answers 0.
    answers.pop_front();
    const qsizetype index = alert.buttons.indexOf(title);
    return index < 0 ? 0 : static_cast<int>(index);
}
