#include "window/SearchPanels.h"

#include "base/MainThread.h"
#include "window/FindReplacePanelController.h"
#include "window/HexWindowController.h"

SearchPanels::SearchPanels(HexWindowController& owner)
    : owner_(owner)
{
}

SearchPanels::~SearchPanels() = default;

void SearchPanels::present(bool replace)
{
    assertMainThread();
    std::shared_ptr<FindReplacePanelController>& field = replace ? replace_ : find_;
    if (!field) {
        field = std::make_shared<FindReplacePanelController>(replace ? PanelKind::replace : PanelKind::find, &owner_);
        FindReplacePanelController* panel = field.get();
        QObject::connect(panel, &FindReplacePanelController::closed, panel,
                         [this](FindReplacePanelController* closed) { panelClosed(closed); });
        HexWindowController* owner = &owner_;
        QObject::connect(panel, &FindReplacePanelController::findRequested, owner,
                         [owner](const SearchRequest& request, bool advance) { owner->performFind(request, advance); });
        QObject::connect(panel, &FindReplacePanelController::searchAllRequested, owner,
                         [owner](const SearchRequest& request) { owner->performSearchAll(request); });
        QObject::connect(panel, &FindReplacePanelController::replaceRequested, owner,
                         [owner](const SearchRequest& request) { owner->performReplace(request); });
        QObject::connect(panel, &FindReplacePanelController::replaceAllRequested, owner,
                         [owner](const SearchRequest& request) { owner->performReplaceAll(request); });
    }
    field->apply(owner_.context().lastSearchRequest());
    field->showWindow();
}

void SearchPanels::panelClosed(FindReplacePanelController* panel)
{
    assertMainThread();
    // Taken out of its field first; it goes at the end of this call, and its
    // window, being inside its own close event, later.
    std::shared_ptr<FindReplacePanelController> closed;
    if (find_.get() == panel)
        closed = std::move(find_);
    else if (replace_.get() == panel)
        closed = std::move(replace_);
}

void SearchPanels::closeAll()
{
    assertMainThread();
    std::shared_ptr<FindReplacePanelController> find = std::move(find_);
    std::shared_ptr<FindReplacePanelController> replace = std::move(replace_);
    for (const auto& panel : {find, replace})
        if (panel)
            QObject::disconnect(panel.get(), nullptr, nullptr, nullptr);
    if (find)
        find->close();
    if (replace)
        replace->close();
}
