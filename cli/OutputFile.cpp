/*
 * Guards a command's input files against being truncated by its own output. It compares files
 * rather than path text and has to be called before the output is opened, since opening already
 * empties the file.
 */
#include "cli/OutputFile.h"

#include <filesystem>
#include <system_error>

#include "cli/CliError.h"

namespace output_file {

void refuseOverwritingInputs(const std::string &command, const std::string &option,
                             const std::string &output, const std::vector<std::string> &inputs) {
    if (output.empty()) {
        return;
    }
    for (const std::string &input : inputs) {
        if (input.empty()) {
            continue;
        }
        // Same device and inode (same file index on Windows); false when either does not exist.
        std::error_code error;
        // The overload with an error code does not throw. The error is left unread on purpose: an
        // output that does not exist yet compares as false and is accepted.
        if (std::filesystem::equivalent(std::filesystem::u8path(output),
                                        std::filesystem::u8path(input), error)) {
            throw CliError(kExitUsage, command + ": " + option + " " + output +
                                           " is the input file " + input +
                                           "; writing it would destroy it, so nothing was "
                                           "written: choose another output file");
        }
    }
}

}  // namespace output_file
