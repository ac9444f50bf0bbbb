// The process-wide signal set-up of vyn-convert: a broken pipe becomes an EPIPE error, SIGINT,
// SIGTERM and SIGHUP remove the temporary file of every unfinished --in-place replacement before
// the process dies of the signal, and SIGBUS from a mapped file that shrank while being read
// becomes an error of that file instead of a crash.
#pragma once

void InstallSignalHandlers();

// Runs work(context); returns false if a read of a mapped file inside it faulted (the work was
// cut short, and whatever it holds must be released by the caller).
bool RunGuardingMappedReads(void (*work)(void*), void* context);
