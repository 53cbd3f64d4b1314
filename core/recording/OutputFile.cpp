#include "core/recording/OutputFile.h"

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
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
        // A socket or a device without its driver refuses with ENXIO too, and for good.
        const int error = errno;
        struct stat status{};
        const bool fifo = ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        errno = error;
        return error == ENXIO && fifo ? OutputOpen::NoReader : OutputOpen::Failed;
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
