#pragma once

#include "platform/gui/Interaction.h"

// The production interaction: Qt's message boxes and the desktop's beep.
class QtInteraction : public Interaction {
public:
    void beep() override;
    int runAlert(QWidget* parent, const AlertSpec& alert) override;
};
