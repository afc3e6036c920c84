#pragma once

namespace ai
{

// What one listening analysis is asked for.
struct ListenRequest
{
    float targetDb = 0.0f; // 0 asks for an automatic depth, else 0.5 .. 24 dB
    int engine = -1;       // -1 asks for an automatic model, else a mode 0 .. 3
};

} // namespace ai
