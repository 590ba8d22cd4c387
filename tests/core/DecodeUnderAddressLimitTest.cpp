// What one engine message may cost, held to: each case reads its message as the client does (in 64 KiB
// reads, split at NULs, decoded) in a child process whose address space may grow only by a fixed budget
// beyond what it held before. Built without the sanitizers, whose reserved shadow memory would swamp
// any such limit.
#include "core/MixerMessageBuffer.h"
#include "core/MixerMessageDecoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::testing {
namespace {

// The most one message may add to the address space, its own bytes included.
constexpr std::size_t kBudget = 64u << 20;
constexpr std::size_t kReadSize = 65536;
constexpr std::size_t kMessageBytes = MixerMessageBuffer::maximumUnterminatedBytes - 64;

std::size_t addressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A message, NUL included, whose data is `count` copies of `element`, comma-separated, with `open` and `close` around.
std::string message(const std::string& open, std::size_t count, const std::function<std::string(std::size_t)>& element,
                    const std::string& close) {
    // Reserved at once: a large block freed would make the C library keep more of what is freed later.
    std::string text;
    text.reserve(MixerMessageBuffer::maximumUnterminatedBytes + 1);
    text += R"({"path":"/x/big","data":)" + open;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += element(i);
    }
    text += close + "}";
    text += '\0';
    return text;
}

// Exit code of a child that reads `bytes` under the budget: 0 when the message decodes as `decodes`
// says, 1 when it decodes otherwise, 2 when memory ran out.
int readInChild(const std::string& bytes, bool decodes) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{addressSpaceBytes() + kBudget, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        try {
            MixerMessageBuffer buffer;
            int frames = 0;
            for (std::size_t at = 0; at < bytes.size(); at += kReadSize)
                buffer.ingest(std::string_view(bytes).substr(at, kReadSize), [&](std::string_view text) {
                    if (MixerMessageDecoder::decode(text)) ++frames;
                });
            _exit(frames == (decodes ? 1 : 0) ? 0 : 1);
        } catch (const std::bad_alloc&) {
            _exit(2);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Read on a thread of its own, as the engine thread does: the C library would keep much of what that
// thread freed. First of the tests, before anything large has been freed in this process.
TEST(DecodeUnderAddressLimitTest, TheMemoryOfLargeMessagesGoesBackOnceTheyAreHandled) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const std::vector<std::string> messages = {
            // One that decodes, with as many values as a message may hold, and one that is dropped.
            message("{", MixerMessageDecoder::maximumDataValues / 2 - 1,
                    [](std::size_t i) { return "\"" + std::to_string(i) + std::string(70, 'k') + "\":{}"; }, "}"),
            message("[", (kMessageBytes - 40) / 3, [](std::size_t) { return "{}"; }, "]"),
        };
        const std::size_t before = residentBytes();
        std::thread([&] {
            MixerMessageBuffer buffer;
            for (const std::string& bytes : messages)
                for (std::size_t at = 0; at < bytes.size(); at += kReadSize)
                    buffer.ingest(std::string_view(bytes).substr(at, kReadSize),
                                  [](std::string_view text) { (void)MixerMessageDecoder::decode(text); });
        }).join();
        // Each took tens of megabytes while it was read.
        _exit(residentBytes() - before < (2u << 20) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "more than 2 MiB stayed resident";
}

TEST(DecodeUnderAddressLimitTest, NoMessageCostsMoreThanTheBudget) {
    const std::size_t cap = MixerMessageDecoder::maximumDataValues;
    struct Case {
        const char* name;
        std::string message;
        bool decodes;
    };
    const std::vector<Case> cases = {
        // The cheapest values on the wire, about 80 times their size decoded.
        {"eight MiB of empty objects", message("[", (kMessageBytes - 40) / 3, [](std::size_t) { return "{}"; }, "]"),
         false},
        {"eight MiB of numbers", message("[", (kMessageBytes - 40) / 2, [](std::size_t) { return "0"; }, "]"), false},
        // The most a message that decodes may hold: members with long keys, up to the cap.
        {"a member short of the cap, with long keys",
         message("{", cap / 2 - 1,
                 [](std::size_t i) { return "\"" + std::to_string(i) + std::string(70, 'k') + "\":{}"; }, "}"),
         true},
        {"one eight MiB string", message("\"", 1, [](std::size_t) { return std::string(kMessageBytes - 40, 's'); }, "\""),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.message.size(), MixerMessageBuffer::maximumUnterminatedBytes + 1);
        EXPECT_EQ(readInChild(c.message, c.decodes), 0) << "2: out of memory, 1: decoded otherwise";
    }
}

}  // namespace
}  // namespace quillmark::testing
