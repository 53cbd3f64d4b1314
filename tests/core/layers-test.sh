#!/usr/bin/env bash
# The layers as the libraries link them (DEVELOPERS.md, Architecture): no folder includes one
# above it, the records include none of the scanner machinery, and no two files include each
# other's header (a row that includes its list, a question that includes its row, a view that
# makes a row which draws on the view).
#   layers-test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
bad=0
check() {  # PATHS PATTERN WHY
    local hits
    # shellcheck disable=SC2086
    hits=$(grep -rnE "#include \"($2)" $1 --include='*.h' --include='*.cpp' || true)
    if [ -n "$hits" ]; then
        printf '%s:\n%s\n' "$3" "$hits"
        bad=1
    fi
}
above_core="gui/|app/|cli/|dds/|tools/|tests/"
machinery="core/(connections/|time/|GenericDevice\.h|FailureReason|ScanHealth|ScanAssembly|LatestScanSlot|StreamRecording|TaviRequests|FirmwareUpdate|HostAddress|HostNetwork|BootloaderRoute)"
check "sdk" "core/|$above_core" "the device libraries include nothing above them"
check "core" "$above_core" "core includes no program, tool or test"
check "core/LaserScan.h core/DeviceFamily.h core/GenericDeviceInfo.h core/GenericDeviceInfo.cpp
       core/DeviceDescription.h core/DeviceDescription.cpp core/DeviceAddress.h
       core/DeviceAddress.cpp core/Ipv4Text.h core/Ipv4Text.cpp core/Md5.h core/Md5.cpp
       core/BootloaderEndpoint.h core/PrintableText.h core/PrintableText.cpp
       core/TransferFigures.h core/TransferFigures.cpp core/settings core/robot core/ros2
       core/recording" \
    "$machinery" "the records include none of the scanner machinery"
check "dds foxglove" "core/connections/|gui/|app/|cli/|tools/" "dds and foxglove include nothing above them"
check "gui" "app/|cli/|dds/|tools/|tests/" "gui includes nothing above it"
check "app" "cli/|dds/|tools/|tests/" "app includes neither the terminal program nor tools"
check "cli" "gui/|app/|tools/|tests/" "cli stands beside gui, without Qt"

while IFS= read -r file; do
    own="${file%.cpp}.h"
    while IFS= read -r header; do
        other="${header%.h}.cpp"
        [ "$header" = "$own" ] || [ ! -f "$other" ] && continue
        if grep -q "#include \"$own\"" "$other"; then
            echo "a circle: $file and $other include each other's header"
            bad=1
        fi
    done < <(sed -nE 's/^#include "([^"]+\.h)".*/\1/p' "$file")
done < <(find sdk core gui app cli dds foxglove -name '*.cpp')
exit "$bad"
