/*
 * Swaps a file's contents by way of a temporary file beside it, and reads whole files. replaceFile
 * works in a fixed order: resolve the target, write and flush the temporary, let the caller check
 * it, set its permissions, then rename it. The target stays untouched until the rename, and once
 * the temporary exists a failure removes it before the error goes to the caller.
 */
#include "core/robot/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/robot/RobotPoseText.h"

namespace robot {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &path, int error) {
    throw PoseFileError("cannot " + what + " " + path + ": " +
                        std::generic_category().message(error));
}

#ifndef _WIN32
void syncDirectory(const fs::path &dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);  // the rename itself on the disk; a failure here loses nothing yet
        ::close(fd);
    }
}
#endif

}  // namespace

std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("read", path, errno);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        fail("read", path, errno);
    }
    return bytes.str();
}

void replaceFile(const std::string &path, const std::string &contents,
                 const std::function<void(const std::string &written)> &check) {
    std::error_code ec;
    // canonical resolves symbolic links, so the rename below replaces the file a link names and
    // not the link. It fails on a path that does not exist, so a new file is never created here.
    fs::path target = fs::canonical(path, ec);
    if (ec) {
        fail("find", path, ec.value());
    }
    const fs::perms perms = fs::status(target, ec).permissions();
    if (ec) {
        fail("look at", path, ec.value());
    }
    std::random_device random;
    fs::path temporary;
    std::FILE *file = nullptr;
    // The x mode fails with EEXIST when the name is taken, and only that is worth another random
    // name; other errors are reported at once.
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = target;
        temporary += "." + std::to_string(random() % 1000000) + ".tmp";
        file = std::fopen(temporary.string().c_str(), "wbx");  // created here, never reused
        if (!file && errno != EEXIST) {
            fail("write beside", path, errno);
        }
    }
    if (!file) {
        fail("write beside", path, EEXIST);
    }
    // The error comes in as an argument, so errno is read before fclose and remove can change it.
    // This does not return, since fail throws.
    const auto abandon = [&](const char *what, int error) {
        std::fclose(file);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        fail(what, path, error);
    };
    if (std::fwrite(contents.data(), 1, contents.size(), file) != contents.size() ||
        std::fflush(file) != 0) {
        abandon("write", errno);
    }
#ifndef _WIN32
    // fflush only hands the bytes to the system. Without fsync, a crash after the rename could
    // leave the name on a file whose data never reached the disk.
    if (::fsync(::fileno(file)) != 0) {
        abandon("write", errno);
    }
    struct stat owner{};
    if (::stat(target.c_str(), &owner) == 0) {
        // Root saving someone's file leaves it theirs; a user cannot give files away, and
        // keeps the file as their own then.
        (void)!::fchown(::fileno(file), owner.st_uid, owner.st_gid);
    }
#endif
    // fclose gives up the stream even when it fails, so abandon, which closes it as well, cannot
    // be used here.
    if (std::fclose(file) != 0) {
        file = nullptr;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        fail("write", path, errno);
    }
    if (check) {
        try {
            check(temporary.string());
        } catch (...) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw;
        }
    }
    // Set after fchown, which can clear set-user-ID bits. An error here skips the rename and
    // shares its cleanup below.
    fs::permissions(temporary, perms, fs::perm_options::replace, ec);
    if (!ec) {
        fs::rename(temporary, target, ec);
    }
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        fail("replace", path, ec.value());
    }
#ifndef _WIN32
    syncDirectory(target.parent_path());
#endif
}

}  // namespace robot
