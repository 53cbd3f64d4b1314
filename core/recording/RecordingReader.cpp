#include "core/recording/RecordingReader.h"

#include <cerrno>
#include <cstring>

#include <zlib.h>

#include "core/recording/LittleEndian.h"
#include "core/recording/RecordingFormat.h"

namespace recording {
namespace {

uint32_t getU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

RecordingReader::~RecordingReader() {
    if (file_) {
        std::fclose(file_);
    }
}

bool RecordingReader::fail(Status status, const std::string &what) {
    status_ = status;
    error_ = path_ + ": " + what;
    return false;
}

bool RecordingReader::open(const std::string &path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        return fail(Status::Unreadable, std::string("cannot open: ") + std::strerror(errno));
    }
    std::setvbuf(file_, nullptr, _IOFBF, 256 * 1024);
    uint8_t signature[sizeof kSignature];
    const size_t got = std::fread(signature, 1, sizeof signature, file_);
    if (std::ferror(file_)) {
        return fail(Status::Unreadable, std::string("cannot read: ") + std::strerror(errno));
    }
    if (got == 0) {
        return fail(Status::Foreign, "the file is empty, not a Quillon recording");
    }
    if (std::memcmp(signature, kSignature, got) != 0) {
        return fail(Status::Foreign, "not a Quillon recording (unknown file signature)");
    }
    if (got < sizeof kSignature) {
        return fail(Status::Truncated, "the recording ends inside its signature");
    }
    offset_ = sizeof kSignature;
    uint32_t type = 0;
    switch (readRecord(type)) {
        case Read::Error:
            if (status_ == Status::Damaged) {
                // A first record that fails its check is most likely another format.
                return fail(Status::Foreign,
                            "not a Quillon recording, or its header is damaged (check failed)");
            }
            return false;
        case Read::Eof:
            return fail(Status::Truncated, "the recording ends before its header");
        case Read::Record:
            break;
    }
    if (type != kHeaderRecord) {
        return fail(Status::Foreign, "not a Quillon recording (no header record)");
    }
    if (!parseHeader()) {
        return false;
    }
    firstRecord_ = offset_;
    return true;
}

bool RecordingReader::parseHeader() {
    ByteReader r(payload_.data(), payload_.size());
    header_.versionMajor = r.u16();
    header_.versionMinor = r.u16();
    if (r.ok() && header_.versionMajor != kVersionMajor) {
        return fail(Status::UnsupportedVersion,
                    "recording format version " + std::to_string(header_.versionMajor) + "." +
                        std::to_string(header_.versionMinor) +
                        " is not readable by this program (it reads version " +
                        std::to_string(kVersionMajor) + ".x); use a newer Quillon");
    }
    const uint8_t family = r.u8();
    header_.deviceName = r.text();
    header_.deviceAddress = r.text();
    header_.startedUnixUs = r.i64();
    header_.writer = r.text();
    if (!r.ok() || (family != Legacy && family != Tavi)) {
        return fail(Status::Damaged, "the header record is malformed");
    }
    header_.family = static_cast<DeviceFamily>(family);
    return true;
}

RecordingReader::Read RecordingReader::readRecord(uint32_t &type) {
    recordOffset_ = offset_;
    uint8_t frame[8];
    const size_t got = std::fread(frame, 1, sizeof frame, file_);
    if (std::ferror(file_)) {
        fail(Status::Unreadable, std::string("cannot read: ") + std::strerror(errno));
        return Read::Error;
    }
    if (got == 0) {
        return Read::Eof;
    }
    // Only the error paths say where; a record read in order costs no text.
    const auto where = [this] { return " at byte " + std::to_string(recordOffset_); };
    if (got < sizeof frame) {
        fail(Status::Truncated, "the recording ends inside a record" + where());
        return Read::Error;
    }
    type = getU32(frame);
    const uint32_t length = getU32(frame + 4);
    if (length > kMaxPayload) {
        fail(Status::Damaged, "impossible record length" + where());
        return Read::Error;
    }
    payload_.resize(length + 4u);
    if (std::fread(payload_.data(), 1, payload_.size(), file_) != payload_.size()) {
        if (std::ferror(file_)) {
            fail(Status::Unreadable, std::string("cannot read: ") + std::strerror(errno));
        } else {
            fail(Status::Truncated, "the recording ends inside a record" + where());
        }
        return Read::Error;
    }
    uLong crc = crc32(crc32(0L, Z_NULL, 0), frame, sizeof frame);
    crc = crc32(crc, payload_.data(), length);
    if (static_cast<uint32_t>(crc) != getU32(payload_.data() + length)) {
        fail(Status::Damaged, "a record fails its check (CRC)" + where());
        return Read::Error;
    }
    payload_.resize(length);
    offset_ += sizeof frame + length + 4u;
    return Read::Record;
}

bool RecordingReader::parseScan(RecordedScan &scan) {
    ByteReader r(payload_.data(), payload_.size());
    scan.sequence = r.u64();
    scan.arrivalUs = r.i64();
    scan.hasScannerTimestamp = (r.u8() & 1) != 0;
    scan.scannerTimestampUs = r.u64();
    LaserScan &s = scan.scan;
    s.angle_min = r.f32();
    s.angle_max = r.f32();
    s.range_min = r.f32();
    s.range_max = r.f32();
    const uint32_t count = r.u32();
    const uint8_t *ranges = r.span(static_cast<size_t>(count) * 4u);
    if (ranges) {
        s.ranges.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t bits = getU32(ranges + 4u * i);
            std::memcpy(&s.ranges[i], &bits, 4);
        }
    }
    const uint32_t intensityCount = r.u32();
    const uint8_t *intensities = r.span(intensityCount);
    if (intensities) {
        s.intensities.assign(intensities, intensities + intensityCount);
    }
    if (!r.ok()) {
        return fail(Status::Damaged,
                    "a scan record is malformed at byte " + std::to_string(recordOffset_));
    }
    return true;
}

RecordingReader::Next RecordingReader::next(RecordedScan &scan) {
    if (!file_ || status_ != Status::Ok) {
        return Next::Error;
    }
    for (;;) {
        uint32_t type = 0;
        switch (readRecord(type)) {
            case Read::Eof:
                return Next::End;
            case Read::Error:
                if (status_ == Status::Truncated || status_ == Status::Damaged) {
                    error_ += "; the " + std::to_string(scansRead_) + " scans before it are intact";
                }
                return Next::Error;
            case Read::Record:
                break;
        }
        if (type == kScanRecord) {
            if (!parseScan(scan)) {
                return Next::Error;
            }
            ++scansRead_;
            return Next::Scan;
        }
        if (type == kEndRecord) {
            ByteReader r(payload_.data(), payload_.size());
            r.u64();
            endUs_ = r.i64();
            endSeen_ = true;
            continue;
        }
        if ((type & kCriticalBit) != 0) {
            fail(Status::UnsupportedVersion, "the recording needs a newer Quillon (record type " +
                                                 std::to_string(type) + " at byte " +
                                                 std::to_string(recordOffset_) + ")");
            return Next::Error;
        }
        ++skipped_;  // unknown and optional: a later version's addition
    }
}

bool RecordingReader::rewind() {
    if (!file_ || firstRecord_ == 0) {
        return false;
    }
    if (std::fseek(file_, static_cast<long>(firstRecord_), SEEK_SET) != 0) {
        return fail(Status::Unreadable, std::string("cannot seek: ") + std::strerror(errno));
    }
    offset_ = firstRecord_;
    status_ = Status::Ok;
    error_.clear();
    endSeen_ = false;
    scansRead_ = 0;
    skipped_ = 0;
    return true;
}

}  // namespace recording
