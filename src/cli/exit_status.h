#pragma once
// kvbatch-cli's exit statuses, one per kind of end, so a script can tell a
// typing mistake from a broken setup from a render that went wrong.

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitUsage = 2,        // the arguments are wrong
    ExitBadSetup = 3,     // the setup cannot be used as it is
    ExitWriteFailed = 4,  // a file could not be written
    ExitToolFailed = 5,   // the render tool failed or could not start
    ExitAborted = 6,      // Ctrl+C or SIGTERM
    ExitLeftRunning = 7,  // the cluster job runs on, to be attached to later
};
