#pragma once

#include <filesystem>
#include <functional>
#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QObject;

// Called with the dropped file; the window sets it to open the file in itself.
using FileDropHandler = std::function<void(const std::filesystem::path&)>;

// Whether the path names a folder, following symbolic links (the test that
// refuses dropped folders; the window's open of a dropped file uses it too).
bool isFolderOnFileSystem(const std::filesystem::path& path);

// The first URL of the drag that is a local file, has no trailing "/" and is not
// a folder on the file system (symbolic links followed; file managers send
// folders without the slash). A path that does not exist is chosen: opening it
// reports the problem. The path keeps the name's bytes even when they are not
// valid UTF-8.
std::optional<std::filesystem::path> firstDroppedFile(const QMimeData* mimeData);

// The drop rules that the editor view and the window's drop view share. The
// enter/move answer accepts with the copy action when a file is chosen and the
// source offers copying; the drop accepts whenever a file is chosen and runs the
// handler queued on context, after the drop event has returned (the handler may
// open modal alerts while the drag source waits for the drop to finish).
void answerFileDrag(QDragMoveEvent* event);
void performFileDrop(QDropEvent* event, QObject* context, const FileDropHandler& handler);
