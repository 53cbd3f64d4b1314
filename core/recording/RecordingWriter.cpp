#include "core/recording/RecordingWriter.h"

#include <cerrno>
#include <cstring>

#include <zlib.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/recording/LittleEndian.h"
#include "core/recording/RecordingFormat.h"

namespace recording {
namespace {

// Payload starts after type and length; both are filled in once the payload is known.
constexpr size_t kPayloadOffset = 8;

void putU32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void finishRecord(std::vector<uint8_t> &record, size_t start, uint32_t type) {
    const size_t payload = record.size() - start - kPayloadOffset;
    putU32(record.data() + start, type);
    putU32(record.data() + start + 4, static_cast<uint32_t>(payload));
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), record.data() + start,
                            static_cast<uInt>(record.size() - start));
    const size_t end = record.size();
    record.resize(end + 4);
    putU32(record.data() + end, static_cast<uint32_t>(crc));
}

}  // namespace

void appendRecord(std::vector<uint8_t> &out, uint32_t type, const std::vector<uint8_t> &payload) {
    const size_t start = out.size();
    out.resize(start + kPayloadOffset);
    out.insert(out.end(), payload.begin(), payload.end());
    finishRecord(out, start, type);
}

RecordingWriter::~RecordingWriter() {
    if (file_) {
        std::fclose(file_);
    }
}

bool RecordingWriter::open(const std::string &path, const RecordingHeader &header) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error_ = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Records are flushed whole; a buffer the size of a large scan saves copies.
    std::setvbuf(file_, nullptr, _IOFBF, 256 * 1024);
    if (std::fwrite(kSignature, 1, sizeof kSignature, file_) != sizeof kSignature) {
        error_ = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes_ = sizeof kSignature;
    record_.assign(kPayloadOffset, 0);
    ByteWriter w(record_);
    w.u16(kVersionMajor);
    w.u16(kVersionMinor);
    w.u8(static_cast<uint8_t>(header.family));
    w.text(header.deviceName);
    w.text(header.deviceAddress);
    w.i64(header.startedUnixUs);
    w.text(header.writer);
    return emit(kHeaderRecord);
}

bool RecordingWriter::write(const RecordedScan &scan) {
    return write(scan.sequence, scan.arrivalUs,
                 scan.hasScannerTimestamp ? &scan.scannerTimestampUs : nullptr, scan.scan);
}

bool RecordingWriter::write(uint64_t sequence, int64_t arrivalUs,
                            const uint64_t *scannerTimestampUs, const LaserScan &s) {
    if (!file_) {
        error_ = "cannot write " + path_ + ": not open";
        return false;
    }
    record_.assign(kPayloadOffset, 0);
    record_.reserve(64 + 5 * s.ranges.size());
    ByteWriter w(record_);
    w.u64(sequence);
    w.i64(arrivalUs);
    w.u8(scannerTimestampUs ? 1 : 0);
    w.u64(scannerTimestampUs ? *scannerTimestampUs : 0);
    w.f32(s.angle_min);
    w.f32(s.angle_max);
    w.f32(s.range_min);
    w.f32(s.range_max);
    w.u32(static_cast<uint32_t>(s.ranges.size()));
    for (float r : s.ranges) {
        w.f32(r);
    }
    w.u32(static_cast<uint32_t>(s.intensities.size()));
    w.bytes(s.intensities.data(), s.intensities.size());
    if (!emit(kScanRecord)) {
        return false;
    }
    ++scans_;
    return true;
}

bool RecordingWriter::close(int64_t endUs) {
    if (!file_) {
        return error_.empty();
    }
    record_.assign(kPayloadOffset, 0);
    ByteWriter w(record_);
    w.u64(scans_);
    w.i64(endUs);
    bool ok = emit(kEndRecord);
#ifndef _WIN32
    if (ok && ::fsync(fileno(file_)) != 0) {
        error_ = "cannot sync " + path_ + ": " + std::strerror(errno);
        ok = false;
    }
#endif
    if (std::fclose(file_) != 0 && ok) {
        error_ = "cannot close " + path_ + ": " + std::strerror(errno);
        ok = false;
    }
    file_ = nullptr;
    return ok;
}

bool RecordingWriter::emit(uint32_t type) {
    finishRecord(record_, 0, type);
    if (std::fwrite(record_.data(), 1, record_.size(), file_) != record_.size() ||
        std::fflush(file_) != 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    bytes_ += record_.size();
    return true;
}

}  // namespace recording
