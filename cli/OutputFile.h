#pragma once

#include <string>
#include <vector>

// The files a command writes. Opening one for writing truncates it, so a command that would
// write over one of its own inputs (the same file by any name: a symbolic or hard link, another
// spelling of the path) would destroy what it is about to read; that is refused beforehand.
namespace output_file {

// Throws CliError (usage) "COMMAND: OPTION OUTPUT is the input file INPUT; ..." when `output`
// is the same file as one of `inputs` (empty names are skipped).
void refuseOverwritingInputs(const std::string &command, const std::string &option,
                             const std::string &output, const std::vector<std::string> &inputs);

}  // namespace output_file
