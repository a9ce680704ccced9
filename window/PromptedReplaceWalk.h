#pragma once

#include "search/PromptedReplacement.h"
#include "window/BusyRunner.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ReplaceCommands;
class WindowContext;

// Drives one replace all with a prompt per occurrence: the searches and the
// application of each decision run on the pool, the prompts on the main
// thread, one step at a time, with the window busy throughout. The engine and
// its new document belong to the walk alone: each pool step has them while it
// runs and the main thread never touches them meanwhile. Owned by the
// replace commands, which end it once it finished or failed. Main thread only.
class PromptedReplaceWalk final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        ByteView input;
        std::vector<SearchCandidate> candidates;
        bool caseInsensitiveASCII = false;
        std::vector<std::vector<uint8_t>> replacements;
        std::vector<int64_t> bookmarks;
        int64_t caretAtStart = 0;
        int64_t maximumGrowth = 0;
    };

    // The window is busy already; start() begins the walk.
    PromptedReplaceWalk(ReplaceCommands& commands, WindowContext& context, Inputs inputs);
    ~PromptedReplaceWalk() override;

    // The first step (the first search) on the pool; returns at once.
    void start();

private:
    // What a pool step hands back: the next occurrence to offer, or the finished walk.
    struct Step {
        std::optional<SearchMatch> offer;
        std::optional<PromptReplaceAllComputation> finished;
    };
    struct State;

    void runStep(std::optional<ReplaceDecision> decision);
    void delivered(BackgroundResult<Step> result);

    ReplaceCommands& commands_;
    WindowContext& context_;
    const int64_t maximumGrowth_;
    std::shared_ptr<State> state_;
};
