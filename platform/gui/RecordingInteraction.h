#pragma once

#include "platform/gui/Interaction.h"

#include <QList>

#include <deque>
#include <functional>

// A test double: records every alert and beep and answers alerts from a queue
// of button indexes (0 when the queue is empty). Installs itself while alive.
class RecordingInteraction : public Interaction {
public:
    RecordingInteraction();
    ~RecordingInteraction() override;

    void beep() override { ++beeps; }
    int runAlert(QWidget* parent, const AlertSpec& alert) override;

    // Answers the next alert with the button of this title.
    void answerNext(const QString& buttonTitle) { answers.push_back(buttonTitle); }

    int beeps = 0;
    QList<AlertSpec> alerts;
    std::deque<QString> answers;
    // Called for each alert before it is answered (for example to check state).
    std::function<void(const AlertSpec&)> onAlert;
};
