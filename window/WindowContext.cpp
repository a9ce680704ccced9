/*
 * Answers the command groups of a document window by passing their requests to its controller. The
 * document, storage, view and busy state are fetched from there at each call and not kept here,
 * while the bookmarks and the edit, prompt and report helpers live in this object. Alerts and file
 * dialogs go through the shared interaction interface with this window as their parent. Work that
 * needs the busy state enters it with beginBusy, goes on only after true, and leaves it with
 * endBusy.
 */
#include "window/WindowContext.h"

#include "document/HexDocument.h"
#include "core/HexStorage.h"
#include "interaction/FileDialogFolders.h"
#include "interaction/Interaction.h"
#include "window/EditRoute.h"
#include "window/EditRules.h"
#include "window/HexWindowController.h"
#include "window/OutputProtection.h"
#include "window/ReportWindows.h"
#include "window/WindowPrompts.h"
#include "window/WindowWidgets.h"

// The helpers receive this context while it is still being built, so their constructors can rely
// on owner_ but not on helpers declared after them. The report windows get a function, so the
// window is looked up when needed.
WindowContext::WindowContext(HexWindowController& owner)
    : owner_(owner)
    , edits_(std::make_unique<EditRoute>(*this, &owner))
    , prompts_(std::make_unique<WindowPrompts>(*this))
    , reports_(std::make_unique<ReportWindows>([this] { return window(); }))
{
}

// Defined here because the unique_ptr members need the complete helper types, which the header
// only declares.
WindowContext::~WindowContext() = default;

HexDocument& WindowContext::document() const
{
    return *owner_.hexDocument();
}

const std::shared_ptr<HexDocument>& WindowContext::sharedDocument() const
{
    return owner_.hexDocument();
}

HexStorage& WindowContext::storage() const
{
    // Looked up anew each time, so a reference taken before a load must not be used after it.
    return *owner_.hexDocument()->storage();
}

ByteView WindowContext::storageSnapshot() const
{
    return storage().snapshot();
}

HexEditorView& WindowContext::editor() const
{
    return *owner_.editor();
}

QWidget* WindowContext::window() const
{
    return owner_.window();
}

QObject* WindowContext::lifetime() const
{
    return &owner_;
}

void WindowContext::presentWindow() const
{
    owner_.showWindow();
}

Interaction& WindowContext::interaction() const
{
    // The leading :: is needed: a plain call would find this method and recurse without end.
    return ::interaction();
}

std::optional<std::filesystem::path> WindowContext::chooseFileToOpen(const QString& title) const
{
    FileDialogSpec dialog;
    dialog.title = title;
    dialog.directory = FileDialogFolders::forOpening(document().filePath());
    return interaction().chooseFileToOpen(window(), dialog);
}

std::optional<std::filesystem::path> WindowContext::chooseFileToSave(const QString& title,
                                                                    const QString& suggestedName) const
{
    FileDialogSpec dialog;
    dialog.title = title;
    dialog.suggestedName = suggestedName;
    dialog.directory = FileDialogFolders::forSaving(document().filePath());
    return interaction().chooseFileToSave(window(), dialog);
}

void WindowContext::showMessage(const QString& title, const QString& message) const
{
    assertMainThread();
    interaction().showMessage(window(), title, message);
}

QString WindowContext::ask(const AlertSpec& question) const
{
    assertMainThread();
    return interaction().ask(window(), question);
}

void WindowContext::showError(const QString& title, const QuorvaneError& error) const
{
    assertMainThread();
    interaction().showError(window(), title, error);
}

WindowPrompts& WindowContext::prompts() const
{
    return *prompts_;
}

ReportWindows& WindowContext::reports() const
{
    return *reports_;
}

void WindowContext::refreshStatus() const
{
    owner_.updateStatus();
}

void WindowContext::notifyStateChanged() const
{
    Q_EMIT owner_.stateChanged();
}

bool WindowContext::isBusy() const
{
    return owner_.isBusy();
}

bool WindowContext::beginBusy(const QString& statusText) const
{
    return owner_.beginBusyStatus(statusText);
}

void WindowContext::endBusy() const
{
    owner_.endBusyStatus();
}

bool WindowContext::refuseWhileBusy(const QString& title) const
{
    if (!isBusy())
        return false;
    showMessage(title, EditRules::busyEditingText);
    return true;
}

EditRoute& WindowContext::edits() const
{
    return *edits_;
}

const std::vector<int64_t>& WindowContext::bookmarks() const
{
    return bookmarks_;
}

void WindowContext::setBookmarks(std::vector<int64_t> offsets, Notify notify)
{
    assertMainThread();
    // Compared before the move, which leaves offsets unspecified. Order and duplicates count:
    // replacing {3, 7} with {7, 3} is a change. The list is installed before the notification, so
    // listeners already read the new one.
    const bool changed = offsets != bookmarks_;
    bookmarks_ = std::move(offsets);
    if (notify == Notify::always || (notify == Notify::whenChanged && changed))
        notifyStateChanged();
}

std::vector<std::filesystem::path> WindowContext::protectedOutputs(
    const std::vector<std::filesystem::path>& including) const
{
    assertMainThread();
    // Collected at the time of the call, so a document opened later is not covered by an earlier
    // answer.
    return OutputProtection::protectedOutputPaths(including, HexDocument::openDocumentURLs(nullptr),
                                                  document().filePath());
}
