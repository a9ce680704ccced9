#pragma once

// Every interface entry point and every member of the document's storage runs
// on the main thread; this checks it in every build (release too) and ends the
// process with a message naming the source file and line of the call.
bool isMainThread() noexcept;

[[noreturn]] void assertMainThreadFailed(const char* file, int line, const char* function) noexcept;
#define assertMainThread() (isMainThread() ? (void)0 : assertMainThreadFailed(__FILE__, __LINE__, __func__))
