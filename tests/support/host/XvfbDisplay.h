#pragma once

#include "support/host/SpawnedProcess.h"

#include <string>

// An X server of a test's own (Xvfb), found by the number it picks itself
// (-displayfd), so that tests running at the same time never share a display.
class XvfbDisplay
{
public:
    // Starts the server; false when it cannot be started or names no display.
    bool start(const std::string& screen = "1920x1200x24");

    // ":<number>", for DISPLAY; empty before a successful start.
    const std::string& name() const { return display; }

    void stop() { server.terminate(); }

private:
    SpawnedProcess server;
    std::string display;
};
