#pragma once

#include "base/QuorvaneError.h"
#include "core/ByteView.h"
#include "core/HexSelection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// The result of background work: its value, or the error it ended with.
// Work without a value yields std::monostate.
template <typename T>
using BackgroundResult = std::variant<T, QuorvaneError>;

template <typename T>
bool succeeded(const BackgroundResult<T>& result)
{
    return std::holds_alternative<T>(result);
}

// The pieces of the window's background runners that need no window: the
// outcome errors, exception capture and the pool round trip.
namespace BusyRunner {

// What every refusal of a busy window says first.
inline const QString busyText = QStringLiteral("Another operation is already running.");

// 409 busyText.
QuorvaneError busyError();
// 410 "The editor window was closed before the operation completed."
QuorvaneError windowClosedError();
// 411 "The selected range changed before the operation completed."
QuorvaneError selectionChangedError();

// Inside a catch block: the error the current exception stands for. A
// QuorvaneError passes unchanged, std::bad_alloc becomes ENOMEM, anything else
// an I/O error; no exception may leave a pool task (Qt would end the process).
QuorvaneError currentExceptionAsError();

// The value type a work yields: its return type, std::monostate for void.
template <typename Work, typename... Args>
using WorkValue = std::conditional_t<std::is_void_v<std::invoke_result_t<Work, Args...>>, std::monostate,
                                     std::invoke_result_t<Work, Args...>>;

// What a snapshot task hands its work: the whole buffer when there is no range
// or the range covers it, else a private copy of the range (made by the caller's
// thread, which is the pool's).
ByteView viewForSnapshotTask(const ByteView& whole, const std::optional<HexSelection>& range);

// A copy of the range of the view, as a view of its own.
ByteView copyOfRange(const ByteView& whole, HexSelection range);

// Runs the work, turning what it throws into the error result.
template <typename Work, typename... Args>
BackgroundResult<WorkValue<Work, Args...>> runCatching(Work& work, Args&&... args)
{
    using T = WorkValue<Work, Args...>;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work, Args...>>) {
            std::invoke(work, std::forward<Args>(args)...);
            return BackgroundResult<T>(std::in_place_index<0>);
        } else {
            return BackgroundResult<T>(std::in_place_index<0>, std::invoke(work, std::forward<Args>(args)...));
        }
    } catch (...) {
        try {
            return BackgroundResult<T>(std::in_place_index<1>, currentExceptionAsError());
        } catch (...) {
            return BackgroundResult<T>(std::in_place_index<1>, QuorvaneError::outOfMemory());
        }
    }
}

// Runs task() on the global thread pool and hands its result to deliver() on
// the main thread, through a queued call on the application object (a
// short-lived context object would drop the call when it goes). The task owns
// its inputs: it must release them before it returns, so that nothing it
// shared with the document outlives the work.
template <typename T>
void startOnPool(std::function<BackgroundResult<T>()> task, std::function<void(BackgroundResult<T>)> deliver)
{
    auto state = std::make_shared<std::pair<std::function<BackgroundResult<T>()>, std::function<void(BackgroundResult<T>)>>>(
        std::move(task), std::move(deliver));
    QThreadPool::globalInstance()->start([state]() mutable {
        auto result = std::make_shared<BackgroundResult<T>>(state->first());
        // The work and its inputs go now, on this thread, before the main thread
        // sees the result.
        state->first = nullptr;
        auto deliver = std::make_shared<std::function<void(BackgroundResult<T>)>>(std::move(state->second));
        state.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [deliver, result] { (*deliver)(std::move(*result)); }, Qt::QueuedConnection);
    });
}

} // namespace BusyRunner
