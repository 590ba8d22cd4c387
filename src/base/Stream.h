#pragma once

#include <atomic>
#include <memory>

namespace quillmark {

// The consumer's handle on a stream that crosses threads: it delivers while alive; destroying (or
// resetting) it ends the stream. The producer sees the end through the shared flag.
class Stream {
public:
    Stream() = default;
    explicit Stream(std::shared_ptr<std::atomic<bool>> closed) : closed_(std::move(closed)) {}
    Stream(Stream&&) noexcept = default;
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            reset();
            closed_ = std::move(other.closed_);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { reset(); }

    void reset() {
        if (closed_) closed_->store(true);
        closed_.reset();
    }
    bool isActive() const noexcept { return closed_ != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> closed_;
};

}  // namespace quillmark
