#include "gui/dialogs/Ipv4Text.h"

#include <QStringList>
#include <QtEndian>

namespace ipv4_text {

std::uint32_t parse(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return 0;
    }
    std::uint32_t host = 0;
    for (const QString &part : parts) {
        // split() keeps empty parts, so "1..2.3" gets here with four. Three digits at most also
        // keep value under 1000.
        if (part.isEmpty() || part.size() > 3) {
            return 0;
        }
        unsigned value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return 0;
            }
            value = value * 10 + static_cast<unsigned>(c.unicode() - '0');
        }
        if (value > 255) {
            return 0;
        }
        host = (host << 8) | value;
    }
    return qToBigEndian(host);
}

QString format(std::uint32_t address) {
    const std::uint32_t host = qFromBigEndian(address);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((host >> 24) & 0xFF)
        .arg((host >> 16) & 0xFF)
        .arg((host >> 8) & 0xFF)
        .arg(host & 0xFF);
}

}  // namespace ipv4_text
