#include "core/recording/OutputFile.h"

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace recording {

OutputOpen openOutput(const std::string &path, std::FILE *&file) {
    file = nullptr;
#ifdef _WIN32
    file = std::fopen(path.c_str(), "wb");
    return file ? OutputOpen::Opened : OutputOpen::Failed;
#else
    // Without a reader a FIFO refuses a non-blocking open (ENXIO); a regular file ignores it.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == ENXIO ? OutputOpen::NoReader : OutputOpen::Failed;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ||
        (file = ::fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return OutputOpen::Failed;
    }
    return OutputOpen::Opened;
#endif
}

}  // namespace recording
