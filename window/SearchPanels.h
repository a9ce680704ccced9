#pragma once

#include <memory>

class FindReplacePanelController;
class ReplaceCommands;
class SearchCommands;
class WindowContext;

// The Find and the Replace panel of one document window: made on first use,
// refilled from the window's last request on every opening, forgotten when
// their close button closes them, and closed (each once) when the document
// window closes. Their buttons reach the window's search and replace
// commands. Main thread only.
class SearchPanels {
public:
    SearchPanels(WindowContext& context, SearchCommands& search, ReplaceCommands& replace);
    ~SearchPanels();
    SearchPanels(const SearchPanels&) = delete;
    SearchPanels& operator=(const SearchPanels&) = delete;

    // Find… and Replace…: refused while the window is busy, else present().
    void find();
    void replace();
    // The panel made when there is none, filled from the last request (also
    // text typed but never run is replaced), shown and brought forward.
    void present(bool replace);
    // The document window is closing: both panels are forgotten, cut off from
    // the window, then closed, the Find panel first.
    void closeAll();

    FindReplacePanelController* findPanel() const { return find_.get(); }
    FindReplacePanelController* replacePanel() const { return replace_.get(); }

private:
    // A panel's close button closed it: the next opening makes a new one.
    void panelClosed(FindReplacePanelController* panel);

    WindowContext& context_;
    SearchCommands& search_;
    ReplaceCommands& replaceCommands_;
    std::shared_ptr<FindReplacePanelController> find_;
    std::shared_ptr<FindReplacePanelController> replace_;
};
