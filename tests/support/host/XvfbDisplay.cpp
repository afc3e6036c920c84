/*
 * Starts Xvfb and turns the display number it prints on standard output into a name such as ":5".
 */
#include "support/host/XvfbDisplay.h"

namespace
{
constexpr int startTimeoutMs = 60000;
}

bool XvfbDisplay::start(const std::string& screen)
{
    if (!server.start({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}))
        return false;
    const auto number = server.waitForLine(
        [](const std::string& line) {
            // Other output is skipped: only a line made wholly of digits counts.
            return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
        },
        startTimeoutMs);
    if (number.empty())
        return false;
    display = ":" + number;
    return true;
}
