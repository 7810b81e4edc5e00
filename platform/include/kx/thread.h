// Threads. No thread is ever killed (there is no TerminateThread): a thread that must end is
// asked to stop (KxRequestThreadStop), checks KxThreadStopRequested in its loop, and is joined
// with a bound (KxJoinThread) that reports a thread that did not stop instead of killing it.
#pragma once

#include "kx/handle.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define STILL_ACTIVE 259u
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

// The handle is waitable and signalled when the routine has returned. The stack size is a
// minimum hint: threads get the host's default stack.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, DWORD* thread_id);
DWORD ResumeThread(HANDLE thread);  // previous suspend count, (DWORD)-1 on failure
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);  // STILL_ACTIVE while running
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Cooperative stop: sets the thread's stop flag, wakes it if it sleeps in Sleep/SleepEx, and
// returns at once. FALSE with ERROR_INVALID_HANDLE for a handle that is not a thread.
BOOL KxRequestThreadStop(HANDLE thread);
// True in a thread made by CreateThread once its stop was requested; false elsewhere.
bool KxThreadStopRequested();
// Waits up to timeout_ms of real time (never the test clock: a shutdown must not hang on it)
// for the thread to end. Returns false, and writes a line to standard error, when it has not
// ended; the thread is left running. Joining the calling thread itself returns false at once.
bool KxJoinThread(HANDLE thread, DWORD timeout_ms);

// Thread-local storage slots. A freed slot reads as null in every thread when reused.
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);  // null with ERROR_SUCCESS when unset
BOOL TlsSetValue(DWORD index, LPVOID value);
