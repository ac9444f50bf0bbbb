// Signal handlers: they only unlink paths that were prepared before the signal could arrive
// (safe::RemovePendingTemporaryFiles) and then let the signal end the process as usual, so the
// shell sees the conventional status of a process killed by that signal.
#include "cli/Interrupts.h"

#include <csignal>

#include "posix/SafeReplace.h"

namespace {

void OnTerminatingSignal(int signal) {
    safe::RemovePendingTemporaryFiles();
    // SA_RESETHAND already restored the default action; the signal stays blocked until this
    // handler returns, and then ends the process.
    ::raise(signal);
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
}
