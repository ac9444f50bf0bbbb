// Signal handlers: they only unlink paths that were prepared before the signal could arrive
// (safe::RemovePendingTemporaryFiles) and then let the signal end the process as usual, so the
// shell sees the conventional status of a process killed by that signal.
#include "cli/Interrupts.h"

#include <csetjmp>
#include <csignal>

#include "platform/posix/SafeReplace.h"

namespace {

thread_local sigjmp_buf* mappedReadGuard = nullptr;

void OnTerminatingSignal(int signal) {
    safe::RemovePendingTemporaryFiles();
    // SA_RESETHAND already restored the default action; the signal stays blocked until this
    // handler returns, and then ends the process.
    ::raise(signal);
}

void OnBusError(int signal) {
    if (sigjmp_buf* guard = mappedReadGuard)
        siglongjmp(*guard, 1);
    // A fault outside a guarded read is a real crash: clean up and let it happen again with
    // the default action.
    safe::RemovePendingTemporaryFiles();
    ::signal(signal, SIG_DFL);
}

void Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
    ::signal(SIGPIPE, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        Handle(signal, OnTerminatingSignal, SA_RESETHAND);
    }
    Handle(SIGBUS, OnBusError, SA_NODEFER);
}

bool RunGuardingMappedReads(void (*work)(void*), void* context) {
    // Guards nest: an inner one hands the thread back to the outer one when it ends.
    sigjmp_buf* const outer = mappedReadGuard;
    sigjmp_buf jump;
    if (sigsetjmp(jump, 1) != 0) {
        mappedReadGuard = outer;
        return false;
    }
    mappedReadGuard = &jump;
    work(context);
    mappedReadGuard = outer;
    return true;
}
