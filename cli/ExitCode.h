#pragma once

// Exit codes of quillon-cli, as --help lists them.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,       // the operation failed (refused, no answer, lost connection)
    kExitUsage = 2,        // the command line is wrong
    kExitUnreachable = 3,  // the scanner was not found or cannot be reached
};
