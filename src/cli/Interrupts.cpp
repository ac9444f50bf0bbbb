// Signal handlers: they only unlink paths that were prepared before the signal could arrive
// (safe::RemovePendingTemporaryFiles) and then let the signal end the process as usual, so the
// shell sees the conventional status of a process killed by that signal.
#include "cli/Interrupts.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "posix/SafeReplace.h"

namespace cli {

namespace {

// The first deadly signal taken; later ones, on any thread, leave the ending to it.
std::atomic<int> signalTaken{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

// The default action comes back only once the temporary files are gone: a second signal (the
// same one sent twice, or another) taken meanwhile on another thread would otherwise end the
// process with the names still there. Such a handler returns at once, and the first one ends
// the process.
void OnTerminatingSignal(int signal) {
    int none = 0;
    if (!signalTaken.compare_exchange_strong(none, signal))
        return;
    safe::RemovePendingTemporaryFiles();
    // The signal stays blocked on this thread until this handler returns, and then ends the
    // process.
    Handle(signal, SIG_DFL, 0);
    ::raise(signal);
}

}  // namespace

void OpenMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is this one, as the lower ones are open by now. Output and
        // error are opened for reading only: a write to them fails (EBADF) as it would on the
        // closed descriptor, so converted text meant for a closed output is reported lost
        // rather than dropped in silence.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

void InstallSignalHandlers() {
    ::signal(SIGPIPE, SIG_IGN);
    // Every signal that ends the process by default and can be caught; the faults (SIGSEGV and
    // the like) are left alone, as a program in that state should not touch files any more.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                             SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT}) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        // A handler that returns (a second signal) lets interrupted calls go on.
        Handle(signal, OnTerminatingSignal, SA_RESTART);
    }
}

}  // namespace cli
