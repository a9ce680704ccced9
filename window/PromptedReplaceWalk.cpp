/*
 * Steps through a Replace All that asks about the matches it finds. runStep searches on the pool,
 * delivered shows the offer on the main thread and passes the answer to the next runStep, until
 * the engine finishes or a step fails. The engine and its inputs sit in a shared State that a
 * running step keeps alive even when the walk is deleted. They have no lock and rely on one step
 * at a time, so start must be called once per walk.
 */
#include "window/PromptedReplaceWalk.h"

#include "base/MainThread.h"
#include "window/ReplaceCommands.h"
#include "window/WindowContext.h"

#include <QPointer>

// The engine is made in the first pool step: building its matchers reads the
// candidates, which can be large.
struct PromptedReplaceWalk::State {
    Inputs inputs;
    std::unique_ptr<PromptedReplacement> engine;
};

// maximumGrowth_ is copied out because finishPromptReplaceAll needs it after the first step has
// used up the inputs.
PromptedReplaceWalk::PromptedReplaceWalk(ReplaceCommands& commands, WindowContext& context, Inputs inputs)
    : commands_(commands)
    , context_(context)
    , maximumGrowth_(inputs.maximumGrowth)
    , state_(std::make_shared<State>(State{std::move(inputs), nullptr}))
{
}

PromptedReplaceWalk::~PromptedReplaceWalk() = default;

void PromptedReplaceWalk::start()
{
    assertMainThread();
    runStep(std::nullopt);
}

void PromptedReplaceWalk::runStep(std::optional<ReplaceDecision> decision)
{
    QPointer<PromptedReplaceWalk> self(this);
    BusyRunner::startOnPool<Step>(
        [state = state_, decision]() {
            auto work = [&] {
                if (!state->engine) {
                    Inputs& in = state->inputs;
                    state->engine = std::make_unique<PromptedReplacement>(
                        std::move(in.input), std::move(in.candidates), in.caseInsensitiveASCII,
                        std::move(in.replacements), std::move(in.bookmarks), in.caretAtStart, in.maximumGrowth);
                }
                Step step;
                // The first step carries no decision and goes straight to the search. Later,
                // decide returning false ends the walk without another search.
                if (decision && !state->engine->decide(*decision)) {
                    step.finished = state->engine->finish();
                    return step;
                }
                step.offer = state->engine->search();
                if (!step.offer)
                    step.finished = state->engine->finish();
                return step;
            };
            BackgroundResult<Step> result = BusyRunner::runCatching(work);
            // A failed step leaves nothing behind that pins the document's buffer.
            if (!succeeded(result)) {
                state->engine.reset();
                state->inputs = Inputs();
            }
            return result;
        },
        [self](BackgroundResult<Step> result) {
            // The window's controller (and with it this walk) gone: stop silently.
            if (self)
                self->delivered(std::move(result));
        });
}

void PromptedReplaceWalk::delivered(BackgroundResult<Step> result)
{
    assertMainThread();
    if (auto* error = std::get_if<QuorvaneError>(&result)) {
        // Nothing was installed: the document stays as it was.
        WindowContext& context = context_;
        // walkEnded destroys the members, so the context and the error are held in locals for the
        // calls after it.
        const QuorvaneError failure = *error;
        commands_.walkEnded(); // deletes this walk
        context.endBusy();
        context.showError(QStringLiteral("Replace All Failed"), failure);
        return;
    }
    Step& step = std::get<Step>(result);
    if (step.finished) {
        ReplaceCommands& commands = commands_;
        const int64_t maximumGrowth = maximumGrowth_;
        PromptReplaceAllComputation computation = std::move(*step.finished);
        commands.walkEnded(); // deletes this walk
        commands.finishPromptReplaceAll(std::move(computation), maximumGrowth);
        return;
    }
    // The walk may be deleted while the prompt is open, so self is tested before runStep uses the
    // object.
    QPointer<PromptedReplaceWalk> self(this);
    const ReplaceDecision decision = commands_.promptForReplace(*step.offer);
    if (self)
        runStep(decision);
}
