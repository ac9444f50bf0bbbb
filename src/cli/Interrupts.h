// The process-wide signal set-up of vyn-convert: a broken pipe becomes an EPIPE error, and
// SIGINT, SIGTERM and SIGHUP remove the temporary file of every unfinished --in-place
// replacement before the process dies of the signal.
#pragma once

void InstallSignalHandlers();
