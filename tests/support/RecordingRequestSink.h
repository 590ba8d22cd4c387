#pragma once

#include "core/MixerRequest.h"
#include "core/MixerRequestSink.h"

#include <string>
#include <utility>
#include <vector>

namespace quillmark::testing {

// Keeps the wire form of every request sent to it, in call order, for the test to take.
class RecordingRequestSink final : public MixerRequestSink {
public:
    void send(MixerRequest request) override { sent_.push_back(request.wireString()); }

    // The requests since the last take.
    std::vector<std::string> take() { return std::exchange(sent_, {}); }

private:
    std::vector<std::string> sent_;
};

}  // namespace quillmark::testing
