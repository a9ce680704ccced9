#pragma once

class WindowContext;

// The patch commands of a window: JSON patch presets, applied or tried in a dry
// run over the document's shared buffer in the background and installed as one
// undoable step, and hex patch files, exported from the selection and applied as
// one undoable edit. Main thread only.
class PatchCommands {
public:
    explicit PatchCommands(WindowContext& context);
    PatchCommands(const PatchCommands&) = delete;
    PatchCommands& operator=(const PatchCommands&) = delete;

    void dryRunJSONPreset() { runJSONPreset(false); }
    void applyJSONPreset() { runJSONPreset(true); }
    void exportHexPatch();
    void applyHexPatch();

private:
    // The same run for both: a dry run reports and installs nothing.
    void runJSONPreset(bool apply);

    WindowContext& context_;
};
