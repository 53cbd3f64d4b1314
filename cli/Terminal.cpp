/*
 * Wraps the few terminal calls that differ between Windows and POSIX, and builds the in-place
 * status line on them.
 */
#include "cli/Terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace terminal {
namespace {

// Columns of the terminal behind `stream`; 0 when unknown.
std::size_t columns(std::FILE *stream) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (GetConsoleScreenBufferInfo(console, &info)) {
        // Both edges are inclusive: Left 0 and Right 79 make 80 columns.
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
    return 0;
#else
    winsize size{};
    // Fails on a file or a pipe, which then counts as an unknown width.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
    return 0;
#endif
}

}  // namespace

bool isTerminal(std::FILE *stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

bool inputIsTerminal() {
    return isTerminal(stdin);
}

void rewriteLine(std::FILE *stream, std::string text) {
    const std::size_t width = columns(stream);
    // At width 80, a text of 80 bytes is cut to 79, leaving the last column free. An unknown width
    // (0) leaves the text whole.
    if (width > 1 && text.size() >= width) {
        text.resize(width - 1);
    }
    // Returns to the first column and erases to the end, so a shorter text leaves no remains. No
    // newline follows, hence the flush.
    std::fprintf(stream, "\r\033[K%s", text.c_str());
    std::fflush(stream);
}

void clearLine(std::FILE *stream) {
    std::fprintf(stream, "\r\033[K");
}

}  // namespace terminal
