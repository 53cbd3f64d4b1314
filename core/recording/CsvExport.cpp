/*
 * Writes recorded scans as CSV, one row per sample, with x and y computed from angle and range.
 * Scans are read in order and numbered from 0; each scan's rows are built in one buffer and
 * written with a single call. When the export returns false, outputFailed tells a failed write
 * from a reader error.
 */
#include "core/recording/CsvExport.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace recording {
namespace {

// Shortest text that reads back as the same float.
char *putFloat(char *p, char *end, float v) {
    // Spelled out by hand so that the text is the same everywhere and a nan never carries a sign.
    if (std::isnan(v)) {
        *p++ = 'n', *p++ = 'a', *p++ = 'n';
        return p;
    }
    if (std::isinf(v)) {
        if (v < 0) {
            *p++ = '-';
        }
        *p++ = 'i', *p++ = 'n', *p++ = 'f';
        return p;
    }
    return std::to_chars(p, end, v).ptr;
}

}  // namespace

bool exportCsv(RecordingReader &reader, std::FILE *out, CsvRange range, bool &outputFailed) {
    outputFailed = false;
    static const char kHeader[] = "scan,time,angle,range,x,y,intensity\n";
    if (std::fputs(kHeader, out) == EOF) {
        outputFailed = true;
        return false;
    }
    std::vector<char> text;
    RecordedScan scan;
    uint64_t index = 0;
    RecordingReader::Next next;
    while ((next = reader.next(scan)) == RecordingReader::Next::Scan) {
        // range.to is included. Leaving here keeps `next` at Scan, so the export still counts as
        // successful.
        if (index > range.to) {
            break;
        }
        if (index < range.from) {
            ++index;
            continue;
        }
        const LaserScan &s = scan.scan;
        const size_t n = s.ranges.size();
        // Intensities that do not match the ranges in number are written as nan.
        const bool withIntensity = s.intensities.size() == n && n != 0;
        const double step = n ? (static_cast<double>(s.angle_max) - s.angle_min) / n : 0.0;

        // Index and time are the same on every row of the scan.
        char prefix[64];
        char *p = std::to_chars(prefix, prefix + 24, index).ptr;
        *p++ = ',';
        const int64_t us = scan.arrivalUs;
        const int64_t whole = us / 1000000;
        const int64_t micro = (us < 0 ? -us : us) % 1000000;
        // Whole seconds carry the sign themselves except when they are 0: -250000 us has to become
        // "-0.250000".
        if (us < 0 && whole == 0) {
            *p++ = '-';
        }
        p = std::to_chars(p, prefix + 48, whole).ptr;
        *p++ = '.';
        // Prints six digits with leading zeros, so 1500 us reads ".001500".
        for (int64_t div = 100000; div > 0; div /= 10) {
            *p++ = static_cast<char>('0' + (micro / div) % 10);
        }
        *p++ = ',';
        const size_t prefixLength = static_cast<size_t>(p - prefix);

        // The row writes below are not checked one by one and rely on this bound: four floats of
        // at most 15 characters, an intensity of 3, four commas and a newline make 68, within the
        // 80 allowed.
        text.resize(n * (prefixLength + 80));
        char *o = text.data();
        char *const end = text.data() + text.size();
        for (size_t i = 0; i < n; ++i) {
            const double angle = s.angle_min + step * static_cast<double>(i);
            const float r = s.ranges[i];
            std::memcpy(o, prefix, prefixLength);
            o += prefixLength;
            o = putFloat(o, end, static_cast<float>(angle));
            *o++ = ',';
            o = putFloat(o, end, r);
            *o++ = ',';
            // A range of 0 or infinity has no point, so x and y become nan while the range column
            // keeps the raw value.
            if (r > 0.0f && std::isfinite(r)) {
                o = putFloat(o, end, static_cast<float>(r * std::cos(angle)));
                *o++ = ',';
                o = putFloat(o, end, static_cast<float>(r * std::sin(angle)));
            } else {
                std::memcpy(o, "nan,nan", 7);
                o += 7;
            }
            *o++ = ',';
            if (withIntensity) {
                o = std::to_chars(o, end, static_cast<unsigned>(s.intensities[i])).ptr;
            } else {
                std::memcpy(o, "nan", 3);
                o += 3;
            }
            *o++ = '\n';
        }
        const size_t bytes = static_cast<size_t>(o - text.data());
        if (std::fwrite(text.data(), 1, bytes, out) != bytes) {
            outputFailed = true;
            return false;
        }
        ++index;
    }
    // Buffered text may fail to reach the disk only now, so success is not reported before the
    // flush.
    if (std::fflush(out) != 0) {
        outputFailed = true;
        return false;
    }
    return next != RecordingReader::Next::Error;
}

}  // namespace recording
