#pragma once

#include "core/MixerRequest.h"

namespace quillmark {

// Where requests to the engine go, and nothing else: the side of the engine client that writing code
// needs. The client writes them in call order; tests record them.
class MixerRequestSink {
public:
    virtual ~MixerRequestSink() = default;

    virtual void send(MixerRequest request) = 0;
};

}  // namespace quillmark
