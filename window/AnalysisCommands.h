#pragma once

#include <QString>

class WindowContext;

// The analysis reports of a window: Checksum Range, Entropy Map, Selection
// Statistics, File Information, Strings Viewer, Data Inspector Detail, File
// Structure Detector and the Compare window. Each reads what it needs on the main
// thread, computes over the document's shared buffer in the background and shows
// its text in an alert or a report window. Main thread only.
class AnalysisCommands {
public:
    explicit AnalysisCommands(WindowContext& context);
    AnalysisCommands(const AnalysisCommands&) = delete;
    AnalysisCommands& operator=(const AnalysisCommands&) = delete;

    void checksumRange();
    void showEntropyMap();
    void showSelectionStatistics();
    void showFileInformation();
    void stringsViewer();
    // At once on the main thread: only a few bytes at the caret are read.
    void showDataInspectorDetail();
    void detectFileStructure();
    // The other file is streamed, never held whole; the editor is left as it is.
    void openCompareWindow();

private:
    // Runs work(bytes) over the whole buffer and shows its text in a report
    // window titled `title`, or the error under `failureTitle`.
    template <typename Work>
    void showReportOfDocument(const QString& statusText, const QString& title, const QString& failureTitle, Work work);

    WindowContext& context_;
};
