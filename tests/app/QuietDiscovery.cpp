#include "QuietDiscovery.h"

#include <chrono>
#include <thread>

#include "sdk/orva20/scanner/DeviceScanner.h"

namespace {

// A pass of the real LAN scanner lasts its listening window; this one only waits a little,
// so the monitor neither spins nor holds up the list's destruction.
class IdleScanner : public orva20_sdk::DeviceScanner {
public:
    std::vector<std::unique_ptr<orva20_sdk::Location>> scan() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return {};
    }
};

}  // namespace

DeviceListDiscovery quietDiscovery() {
    DeviceListDiscovery discovery;
    discovery.lanScanner = std::make_unique<IdleScanner>();
    return discovery;
}
