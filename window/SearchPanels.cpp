/*
 * Holds at most one Find and one Replace panel and routes what they ask for to the commands. Both
 * entry points end in present(), which makes and wires a controller if its field is empty, then
 * refills and shows it either way. Control comes back through signals: requests go to the search
 * and replace commands, and closed goes to panelClosed(), which empties the field. closeAll() cuts
 * those signals before it closes anything.
 */
#include "window/SearchPanels.h"

#include "base/MainThread.h"
#include "window/FindReplacePanelController.h"
#include "window/ReplaceCommands.h"
#include "window/SearchCommands.h"
#include "window/WindowContext.h"

SearchPanels::SearchPanels(WindowContext& context, SearchCommands& search, ReplaceCommands& replace)
    : context_(context)
    , search_(search)
    , replaceCommands_(replace)
{
}

SearchPanels::~SearchPanels() = default;

void SearchPanels::find()
{
    assertMainThread();
    if (!context_.refuseWhileBusy(QStringLiteral("Find")))
        present(false);
}

void SearchPanels::replace()
{
    assertMainThread();
    if (!context_.refuseWhileBusy(QStringLiteral("Replace")))
        present(true);
}

void SearchPanels::present(bool replace)
{
    assertMainThread();
    // A reference to the member itself, so the assignment below fills find_ or replace_ and the
    // next opening reuses that panel.
    std::shared_ptr<FindReplacePanelController>& field = replace ? replace_ : find_;
    if (!field) {
        field = std::make_shared<FindReplacePanelController>(replace ? PanelKind::replace : PanelKind::find, context_);
        FindReplacePanelController* panel = field.get();
        // The panel is both sender and context, so this connection lasts until the panel is
        // destroyed or closeAll() disconnects it.
        QObject::connect(panel, &FindReplacePanelController::closed, panel,
                         [this](FindReplacePanelController* closed) { panelClosed(closed); });
        // Nothing runs once the window's controller, and with it the commands, is gone.
        QObject* owner = context_.lifetime();
        SearchCommands* search = &search_;
        ReplaceCommands* replacing = &replaceCommands_;
        QObject::connect(panel, &FindReplacePanelController::findRequested, owner,
                         [search](const SearchRequest& request, bool advance) { search->performFind(request, advance); });
        QObject::connect(panel, &FindReplacePanelController::searchAllRequested, owner,
                         [search](const SearchRequest& request) { search->performSearchAll(request); });
        QObject::connect(panel, &FindReplacePanelController::replaceRequested, owner,
                         [replacing](const SearchRequest& request) { replacing->performReplace(request); });
        QObject::connect(panel, &FindReplacePanelController::replaceAllRequested, owner,
                         [replacing](const SearchRequest& request) { replacing->performReplaceAll(request); });
    }
    field->apply(context_.lastSearchRequest());
    field->showWindow();
}

void SearchPanels::panelClosed(FindReplacePanelController* panel)
{
    assertMainThread();
    // Taken out of its field first; it goes at the end of this call, and its
    // window, being inside its own close event, later.
    std::shared_ptr<FindReplacePanelController> closed;
    // Matched by address: a panel that neither field holds changes nothing.
    if (find_.get() == panel)
        closed = std::move(find_);
    else if (replace_.get() == panel)
        closed = std::move(replace_);
}

void SearchPanels::closeAll()
{
    assertMainThread();
    // With both fields emptied first, a call that arrives during close() finds no panel to close
    // again; the locals keep the panels alive until the end.
    std::shared_ptr<FindReplacePanelController> find = std::move(find_);
    std::shared_ptr<FindReplacePanelController> replace = std::move(replace_);
    // The null arguments drop every connection from the panel's signals, so a closed signal sent
    // by close() no longer reaches panelClosed().
    for (const auto& panel : {find, replace})
        if (panel)
            QObject::disconnect(panel.get(), nullptr, nullptr, nullptr);
    if (find)
        find->close();
    if (replace)
        replace->close();
}
