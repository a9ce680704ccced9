/*
 * Supplies the fixed errors for an operation that cannot start or deliver, the bytes a background
 * task works on, and the translation of a caught exception into a storable error value.
 */
#include "window/BusyRunner.h"

#include "base/ErrorCodes.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace BusyRunner {

QuorvaneError busyError()
{
    return QuorvaneError::app(ErrorCode::operationRunning, busyText);
}

QuorvaneError windowClosedError()
{
    return QuorvaneError::app(ErrorCode::windowClosed,
                              QStringLiteral("The editor window was closed before the operation completed."));
}

QuorvaneError selectionChangedError()
{
    return QuorvaneError::app(ErrorCode::selectionChanged,
                              QStringLiteral("The selected range changed before the operation completed."));
}

ByteView copyOfRange(const ByteView& whole, HexSelection range)
{
    const HexSelection r = range.normalized(whole.size());
    // The view takes over the shared buffer, so the copied bytes do not depend on the source
    // view's storage.
    auto copy = std::make_shared<ByteBuffer>(
        ByteBuffers::copyOf({whole.data() + r.start, static_cast<size_t>(r.length)}));
    return ByteView(std::move(copy));
}

ByteView viewForSnapshotTask(const ByteView& whole, const std::optional<HexSelection>& range)
{
    // Compares the range as given, before normalization; one that covers everything only once
    // normalized is copied, which costs memory but yields the same bytes.
    if (!range || (range->start == 0 && range->length == whole.size()))
        return whole;
    return copyOfRange(whole, *range);
}

QuorvaneError currentExceptionAsError()
{
    try {
        // Rethrows the exception being handled so that the handlers below can sort it by type.
        // With no exception active, this would end the process.
        throw;
    } catch (const QuorvaneError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return QuorvaneError::outOfMemory();
    } catch (...) {
        return QuorvaneError::posix(EIO);
    }
}

} // namespace BusyRunner
