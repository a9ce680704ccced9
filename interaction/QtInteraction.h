/*
 * Declares the Qt-backed Interaction, whose only state is a count of running modal calls and a
 * pointer to the one non-modal open dialog.
 */
#pragma once

#include "interaction/Interaction.h"

#include <QFileDialog>
#include <QPointer>

// The production interaction: Qt's message boxes, form dialogs, non-native file
// dialogs and the desktop's beep.
class QtInteraction : public Interaction {
public:
    void beep() override;
    int runAlert(QWidget* parent, const AlertSpec& alert) override;
    FormAnswer runForm(QWidget* parent, const FormSpec& form) override;
    std::optional<std::filesystem::path> chooseFileToOpen(QWidget* parent, const FileDialogSpec& dialog) override;
    std::optional<std::filesystem::path> chooseFileToSave(QWidget* parent, const FileDialogSpec& dialog) override;
    bool chooseFileToOpenLater(const FileDialogSpec& dialog,
        std::function<void(std::optional<std::filesystem::path>)> answer) override;
    bool openWithDesktop(const QUrl& url) override;
    int openModalCount() const override { return openModal_; }

private:
    // Raised around each exec(): an alert shown over a form makes it 2.
    int openModal_ = 0;
    // Does not own the dialog; it turns null when the dialog deletes itself.
    QPointer<QFileDialog> openLater_;
};
