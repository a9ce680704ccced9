#pragma once

// Every interface entry point and every member of the document's storage runs
// on the main thread; this checks it in builds with assertions.
bool isMainThread() noexcept;

#ifdef NDEBUG
inline void assertMainThread() noexcept {}
#else
void assertMainThreadFailed(const char* function) noexcept;
#define assertMainThread() (isMainThread() ? (void)0 : assertMainThreadFailed(__func__))
#endif
