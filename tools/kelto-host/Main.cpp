#include "Vst3Host.h"

#include <iostream>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: kelto-host <bundle.vst3>\n";
        return 2;
    }
    for (auto* d : kelto_host::scanBundle(argv[1]))
        std::cout << d->name << " | " << d->manufacturerName << " | " << d->version << " | " << d->category
                  << "\n";
    return 0;
}
