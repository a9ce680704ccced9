#pragma once

#include <QString>

// The document's view of one of its window controllers. The window layer
// implements it; the document owns its controllers (Document::addWindowController)
// and calls these on the main thread only.
//
// A window controller holds its document strongly (std::shared_ptr); the cycle
// is broken by Document::close(), which drops the controllers.
class DocumentWindowController {
public:
    virtual ~DocumentWindowController() = default;

    // Whether the controller's window exists now.
    virtual bool hasWindow() const = 0;
    // Shows the window (also when it was hidden), raises it and activates it as
    // far as the desktop allows.
    virtual void showWindow() = 0;
    // Readies a window built ahead (while its file is read) to be shown at
    // once, without showing it.
    virtual void prepareWindow() {}
    // The title carries Qt's "[*]" placeholder (Document::windowTitle());
    // filePath is the represented file for display, empty for an untitled document.
    virtual void setWindowTitleAndFilePath(const QString& title, const QString& filePath) = 0;
    // Follows Document::isEdited() (QWidget::setWindowModified).
    virtual void setWindowEdited(bool edited) = 0;
    // Closes the window without asking anything; the document destroys the
    // controller right after this call.
    virtual void closeWindow() = 0;
    // Asked before a save replaces the document's own file when that file changed
    // on disk since it was loaded or last saved ("The file has been changed by
    // another application." / "Saving will replace the version on disk." /
    // "Save Anyway", "Cancel"). False cancels the save, which then ends with
    // Document::SaveCancelled.
    virtual bool confirmSavingOverChangedFile() = 0;
    // The document installed a new storage object after a read: re-attach the
    // view to it and clamp caret, selection and bookmarks. Runs while the reading
    // thread waits, so it must not wait for background work.
    virtual void documentStorageDidReload() {}
};
