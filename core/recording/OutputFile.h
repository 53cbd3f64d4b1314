#pragma once

#include <cstdio>
#include <string>

namespace recording {

// Opens a recording's file as fopen(path, "wb") does, without waiting for a reader where the
// path is a FIFO (a pipe to another program): NoReader then, for the caller to try again
// while it still wants the file, instead of a thread held in open() until someone reads.
enum class OutputOpen { Opened, NoReader, Failed };
// Failed leaves errno saying why.
OutputOpen openOutput(const std::string &path, std::FILE *&file);

}  // namespace recording
