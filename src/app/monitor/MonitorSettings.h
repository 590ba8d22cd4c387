#pragma once

#include "app/look/HUDAppearance.h"
#include "app/settings/ReferenceLevel.h"

#include <functional>
#include <vector>

namespace quillmark {

// The settings the monitor's behaviour reads, each read as it is at the moment it is needed. The
// application fills it from its preferences; tests from plain values.
struct MonitorSettings {
    std::function<double()> volumeStepFineDB;
    std::function<double()> volumeStepCoarseDB;
    std::function<std::vector<ReferenceLevel>()> referenceLevels;
    std::function<bool()> splReadoutEnabled;
    std::function<double()> splReferenceAt0dBFS;
    std::function<HUDAppearance()> hudAppearance;

    // The SPL readout's reference, or 0 while the readout is off.
    double splReference() const { return splReadoutEnabled() ? splReferenceAt0dBFS() : 0.0; }
};

}  // namespace quillmark
