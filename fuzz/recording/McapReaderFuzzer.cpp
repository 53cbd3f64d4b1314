// An MCAP file of any content, read as `summary`, `export` and the simulators read one: the
// container front to back and the LaserScan messages of every topic it names. The reader takes
// a file, so the input becomes one in memory (memfd).
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "core/recording/McapReader.h"
#include "core/recording/RecordingReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const int fd = memfd_create("mcap_reader_fuzzer", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    mcap::McapReader container;
    if (container.open(path)) {
        mcap::McapReader::Next next;
        while ((next = container.next()) == mcap::McapReader::Next::Message ||
               next == mcap::McapReader::Next::Metadata) {
        }
    }

    recording::RecordingReader reader;
    recording::RecordedScan scan;
    if (reader.open(path)) {
        while (reader.next(scan) == recording::RecordingReader::Next::Scan) {
        }
        const auto topics = reader.laserScanTopics();
        for (size_t i = 1; i < topics.size() && i < 4; ++i) {
            recording::RecordingReader other;
            if (other.open(path, topics[i])) {
                while (other.next(scan) == recording::RecordingReader::Next::Scan) {
                }
            }
        }
        if (reader.rewind()) {
            reader.next(scan);
        }
    }
    return 0;
}
