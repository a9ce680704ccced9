#pragma once

class WindowContext;

// The document tools of a window: Checksums, Byte Frequency, Compare With File
// and Export ASCII Strings. Each runs over the document's shared buffer in the
// background and shows its result in an alert or a report window. Main thread only.
class ToolCommands {
public:
    explicit ToolCommands(WindowContext& context);
    ToolCommands(const ToolCommands&) = delete;
    ToolCommands& operator=(const ToolCommands&) = delete;

    void showChecksums();
    void showByteFrequency();
    // The other file is streamed, never held whole; the caret goes to the first difference.
    void compareWithFile();
    void exportASCIIStrings();

private:
    WindowContext& context_;
};
