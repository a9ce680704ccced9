/*
 * Runs a ReplacementPass over the whole input without asking, giving each occurrence the
 * replacement of its candidate. A refusal by the pass becomes an exception, and the partly built
 * document is dropped with the local pass. Otherwise the results are moved out of the pass at the
 * end.
 */
#include "search/ReplaceAll.h"

#include "base/ErrorCodes.h"
#include "base/QuorvaneError.h"
#include "search/ReplacementPass.h"
#include "search/SearchMatching.h"

QString replaceAllGrowthLimitDescription(int64_t maximumGrowth)
{
    return QStringLiteral("Replace All output would grow beyond the safe per-operation limit of ")
        + QString::number(maximumGrowth) + QStringLiteral(" additional bytes.");
}

ReplaceAllComputation computeReplaceAll(std::span<const uint8_t> input, const SearchRequest& request,
                                        const std::vector<SearchCandidate>& candidates,
                                        const std::vector<std::vector<uint8_t>>& replacementByCandidate,
                                        std::vector<int64_t> bookmarks, int64_t maximumGrowth)
{
    ReplacementPass pass(input, candidates, foldsCase(request), std::move(bookmarks), maximumGrowth);
    while (const std::optional<ReplacementPass::Occurrence> occurrence = pass.next()) {
        // A replacement list shorter than the candidates makes at() throw std::out_of_range here
        // instead of reading past its end.
        switch (pass.replace(*occurrence, replacementByCandidate.at(occurrence->candidate))) {
        case ReplacementPass::Outcome::beyondGrowthLimit:
            throw QuorvaneError::app(ErrorCode::replaceAllTooLarge, replaceAllGrowthLimitDescription(maximumGrowth));
        case ReplacementPass::Outcome::offsetOutOfRange:
            throw QuorvaneError::app(
                ErrorCode::replaceAllOffsetOutOfRange, QStringLiteral("Replace All output offset exceeded the supported address range."));
        case ReplacementPass::Outcome::replaced:
        // In both cases the pass has moved behind the occurrence, so the loop advances; the
        // refusals do not move it and therefore have to leave the loop.
        case ReplacementPass::Outcome::identical:
            break;
        }
    }
    ReplaceAllComputation result;
    result.replacements = pass.replacements();
    result.lastCaret = pass.lastCaret();
    // Adds the input behind the last replacement, so the document is complete only from here on.
    result.bytes = pass.takeBytes();
    result.bookmarks = pass.takeBookmarks();
    return result;
}
