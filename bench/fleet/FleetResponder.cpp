// Answers the ORVA-20 discovery broadcast (and the serial-number request) for many scanners at
// once, each from an address of its own, so that a benchmark can put hundreds of older-family
// scanners on one network without running hundreds of simulators. Addresses are taken as
// consecutive IPv4 addresses from --first; they must already be on a local interface.
//
//   fleet_responder --first 10.20.0.1 --count 300 [--data-port 2368] [--port 8200]

#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "sdk/orva20/packets/Command.h"
#include "sdk/orva20/packets/PacketEncoder.h"

namespace {

using asio::ip::udp;

constexpr std::size_t kSerialSize = 20;

// Reads two bytes unconditionally, so the caller checks the size first. The bytes 0x34 0x12 give
// 0x1234.
std::uint16_t loadLe16(const std::uint8_t *bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// One socket per scanner address (unicast requests) and one on the wildcard address that hears
// the broadcast and has every scanner answer it.
class Fleet {
public:
    // Binds the sockets to consecutive addresses on one shared port, which is why address reuse is
    // set before each bind. A failed open or bind throws out of the constructor and ends the
    // program through main's catch. Receiving starts only once all scanners exist.
    Fleet(asio::io_context &io, std::uint32_t first, int count, std::uint16_t port,
          std::uint16_t dataPort)
        : listener_(io), dataPort_(dataPort) {
        listener_.open(udp::v4());
        listener_.set_option(asio::socket_base::reuse_address(true));
        listener_.bind(udp::endpoint(asio::ip::address_v4::any(), port));
        for (int i = 0; i < count; ++i) {
            auto scanner = std::make_unique<Scanner>(io);
            scanner->index = i;
            scanner->socket.open(udp::v4());
            scanner->socket.set_option(asio::socket_base::reuse_address(true));
            scanner->socket.bind(udp::endpoint(asio::ip::address_v4(first + i), port));
            scanners_.push_back(std::move(scanner));
        }
        receiveBroadcast();
        for (auto &scanner : scanners_) {
            receiveRequest(*scanner);
        }
    }

private:
    // A pending receive writes into sender and buffer, so a Scanner must stay at one address.
    // Holding it by unique_ptr keeps it in place while the vector grows.
    struct Scanner {
        explicit Scanner(asio::io_context &io) : socket(io) {}
        udp::socket socket;
        udp::endpoint sender;
        std::array<std::uint8_t, 256> buffer{};
        int index = 0;
    };

    // Builds the reply for one scanner, echoing the request's sequence number from bytes 2 and 3
    // and choosing the content by the command in bytes 4 and 5. A datagram too short to hold one
    // of these fields has it taken as 0. Commands other than the two below get a response without
    // parameter or payload set here.
    std::vector<std::uint8_t> answer(const std::uint8_t *request, std::size_t size, int index) {
        orva20_sdk::ResponseFields fields;
        fields.sequence = size >= 4 ? loadLe16(request + 2) : 0;
        const auto command = size >= 6 ? loadLe16(request + 4) : 0;
        if (command == static_cast<std::uint16_t>(orva20_sdk::Command::Discover)) {
            fields.parameter = dataPort_;
        } else if (command == static_cast<std::uint16_t>(orva20_sdk::Command::GetSerialNumber)) {
            // Index 7 gives "FLEET-000007", 12 characters, and the zeroed array pads it to the 20
            // bytes copied. The extra byte leaves room for the terminator.
            char serial[kSerialSize + 1] = {};
            std::snprintf(serial, sizeof serial, "FLEET-%06d", index);
            fields.payload.assign(serial, serial + kSerialSize);
        }
        return orva20_sdk::encodeResponse(fields);
    }

    void receiveBroadcast() {
        // Every scanner replies through its own socket, so the requester sees a separate source
        // address for each. The next receive is started only after the loop, because it reuses the
        // buffer and sender the replies are built from. A failed send is ignored so that the
        // remaining scanners still answer, while a receive error ends the listening.
        listener_.async_receive_from(
            asio::buffer(broadcast_), broadcastSender_,
            [this](const asio::error_code &ec, std::size_t size) {
                if (ec) {
                    return;
                }
                for (auto &scanner : scanners_) {
                    asio::error_code ignored;
                    scanner->socket.send_to(
                        asio::buffer(answer(broadcast_.data(), size, scanner->index)),
                        broadcastSender_, 0, ignored);
                }
                receiveBroadcast();
            });
    }

    // Keeps one receive outstanding per scanner, with the handler starting the next after its
    // reply. The captured reference stays valid because scanners_ is not changed after
    // construction.
    void receiveRequest(Scanner &scanner) {
        scanner.socket.async_receive_from(
            asio::buffer(scanner.buffer), scanner.sender,
            [this, &scanner](const asio::error_code &ec, std::size_t size) {
                if (ec) {
                    return;
                }
                asio::error_code ignored;
                scanner.socket.send_to(
                    asio::buffer(answer(scanner.buffer.data(), size, scanner.index)),
                    scanner.sender, 0, ignored);
                receiveRequest(scanner);
            });
    }

    udp::socket listener_;
    udp::endpoint broadcastSender_;
    std::array<std::uint8_t, 256> broadcast_{};
    std::uint16_t dataPort_;
    std::vector<std::unique_ptr<Scanner>> scanners_;
};

}  // namespace

int main(int argc, char **argv) {
    std::string first = "10.20.0.1";
    int count = 100;
    int port = 8200;
    int dataPort = 2368;
    // Arguments are read as flag and value pairs, so a last flag without a value is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--first") {
            first = argv[i + 1];
        } else if (flag == "--count") {
            count = std::atoi(argv[i + 1]);
        } else if (flag == "--port") {
            port = std::atoi(argv[i + 1]);
        } else if (flag == "--data-port") {
            dataPort = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: %s --first ADDR --count N [--port N] [--data-port N]\n",
                         argv[0]);
            return 2;
        }
    }
    // One descriptor per scanner: take what the hard limit allows.
    rlimit limit{};
    // Has to come before the Fleet is built, since its constructor opens all the sockets. If
    // raising the limit fails, the program carries on with the old one.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    try {
        asio::io_context io;
        Fleet fleet(io, asio::ip::make_address_v4(first).to_uint(), count,
                    static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(dataPort));
        std::fprintf(stderr, "fleet_responder: %d scanners from %s answer on port %d\n", count,
                     first.c_str(), port);
        // Blocks for as long as a receive is pending.
        io.run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fleet_responder: %s\n", e.what());
        return 1;
    }
    return 0;
}
