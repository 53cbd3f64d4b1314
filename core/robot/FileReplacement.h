#pragma once

#include <functional>
#include <string>

namespace robot {

// Replaces a file's contents as one step: the new bytes go to a temporary file beside it,
// flushed to the disk, with the old file's permissions (and owner, where the system has
// them), which then takes the old one's name. A crash or a full disk leaves the old file
// whole; a symbolic link keeps pointing at the file it named. Throws PoseFileError with the
// reason when the file cannot be written; the old file is then untouched. `check`, when
// given, reads the new file under its temporary name before it takes the old one's place; what
// it throws is passed on, and the old file stays.
void replaceFile(const std::string &path, const std::string &contents,
                 const std::function<void(const std::string &written)> &check = {});

// The file's bytes; throws PoseFileError with the reason when it cannot be read.
std::string readWholeFile(const std::string &path);

}  // namespace robot
