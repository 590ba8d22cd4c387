/*
 * Starts and stops crash and hang reporting for one run. start gives up, mostly with a log line,
 * when there is no usable DSN, crash store or run directory. Otherwise the constructor snapshots
 * loaded images and installs the signal handler and main-thread sampler. Hang tracking then
 * begins, and queued records are sent. The signal handler and recordHang both write records into
 * the run directory, using the header lines, image list and breadcrumb buffer filled by
 * addBreadcrumb. The destructor tears things down roughly in reverse.
 */
#include "platform/crash/SentryHub.h"

#include "log/SystemLog.h"
#include "platform/crash/AppHangWatchdog.h"
#include "platform/crash/CrashFileWriter.h"
#include "platform/crash/CrashSignalHandler.h"
#include "platform/crash/EnvelopeSender.h"
#include "platform/crash/MainThreadSampler.h"

#include <QTimer>

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace quillmark {

namespace {

// The main thread's timer feeds the watchdog this often. The watchdog itself checks every
// kWatchdogInterval against hangThreshold.
constexpr std::chrono::milliseconds kHeartbeatInterval{250};
constexpr std::chrono::milliseconds kWatchdogInterval{100};

// Records are line-based, so a newline in a release name or OS field would otherwise be read by
// PendingCrash::parse as a key line of its own.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// Seconds since the epoch as a double, the same form as breadcrumb and record timestamps.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<SentryHub> SentryHub::start(SentryOptions options, std::optional<CrashStore> store,
                                            std::function<bool()> hangTrackingPaused) {
    // No DSN at all turns reporting off silently. Every other refusal below is logged.
    if (!options.dsn) return nullptr;
    auto dsn = SentryDsn::parse(*options.dsn);
    if (!dsn) {
        SystemLog::write("SentrySDK: the DSN is not a usable HTTPS address; crash reporting is off");
        return nullptr;
    }
    if (!store) {
        SystemLog::write("SentrySDK: this account has no home directory to keep crash records in; crash reporting is "
                         "off");
        return nullptr;
    }
    auto run = store->createRun();
    if (!run) {
        SystemLog::write("SentrySDK: " + store->root().string() +
                         (store->isOpenToOthers() ? " is not this user's alone (another user's, a link, or writable by "
                                                    "others); crash reporting is off"
                                                  : " cannot be created; crash reporting is off"));
        return nullptr;
    }
    // The constructor installs the handlers before sendPending runs, so a crash while sending is
    // itself recorded.
    std::unique_ptr<SentryHub> hub(new SentryHub(std::move(options), std::move(*dsn), std::move(*store), *run));
    hub->startHangTracking(std::move(hangTrackingPaused));
    hub->sender_->sendPending();
    return hub;
}

// The thread id is taken on the constructing thread and later stamped on hang records as the main
// thread. The hub must therefore be built on the main thread.
SentryHub::SentryHub(SentryOptions options, SentryDsn dsn, CrashStore store, std::filesystem::path run)
    : options_(std::move(options)), dsn_(std::move(dsn)), store_(std::move(store)), run_(std::move(run)),
      mainThreadId_(static_cast<std::int64_t>(::syscall(SYS_gettid))),
      sender_(std::make_unique<EnvelopeSender>(store_, dsn_, options_)) {
    // The image list is filled before the signal handler is installed, which reads it.
    images_.refresh();
    CrashSignalHandler::install((run_ / "pending.crash").string(), headerLines(), images_, breadcrumbs_);
    MainThreadSampler::install();
}

SentryHub::~SentryHub() {
    // The watchdog goes before the sampler because its hang callback calls
    // MainThreadSampler::sample. The sender goes after both because recordHang queues calls on it.
    CrashSignalHandler::uninstall();
    watchdog_.reset();
    MainThreadSampler::uninstall();
    heartbeat_.reset();
    sender_.reset();
    std::error_code error;
    // The error_code overload keeps a non-empty directory from throwing. Any records left in it
    // survive for a later run.
    std::filesystem::remove(run_, error);  // only when nothing was left in it
}

std::string SentryHub::headerLines() const {
    std::string lines;
    if (options_.releaseName) lines += "release " + oneLine(*options_.releaseName) + "\n";
    if (options_.environment) lines += "environment " + oneLine(*options_.environment) + "\n";
    // The operating system and its version are all a report says of the machine.
    utsname system{};
    // If uname fails, the OS lines are left out and the event gets no OS.
    if (::uname(&system) == 0) {
        lines += "os_name " + oneLine(system.sysname) + "\n";
        lines += "os_version " + oneLine(system.release) + "\n";
    }
    return lines;
}

void SentryHub::startHangTracking(std::function<bool()> paused) {
    AppHangWatchdog::Hooks hooks;
    hooks.paused = std::move(paused);
    // The hook and ticks run on the watchdog's thread. The tick keeps the image list current for
    // later records.
    hooks.onHang = [this](std::chrono::steady_clock::duration blocked) { recordHang(blocked); };
    hooks.tick = [this] { images_.refreshIfChanged(); };
    watchdog_ = std::make_unique<AppHangWatchdog>(hangThreshold, kWatchdogInterval, std::move(hooks));
    heartbeat_ = std::make_unique<QTimer>();
    heartbeat_->setInterval(kHeartbeatInterval);
    // The timer fires in the event loop of the thread that created it, so the beats stop while
    // that loop is blocked.
    QObject::connect(heartbeat_.get(), &QTimer::timeout, [watchdog = watchdog_.get()] { watchdog->beat(); });
    heartbeat_->start();
}

// On the watchdog's thread. The blocked main thread is asked for its stack; when it does not answer in
// time the record holds the watchdog's own account, without a stack.
void SentryHub::recordHang(std::chrono::steady_clock::duration blocked) {
    const std::vector<void*> frames = MainThreadSampler::sample();
    // A per-run counter keeps hang-1.crash, hang-2.crash and so on apart within the run directory.
    const std::string name = "hang-" + std::to_string(++hangCount_) + ".crash";
    CrashFileWriter::Record record;
    record.kind = "hang";
    record.threadId = mainThreadId_;
    record.hangMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(blocked).count();
    // The record holds raw pointers, so the header string and frames vector must outlive the write
    // call below.
    const std::string header = headerLines();
    record.header = header.c_str();
    record.frames = frames.data();
    record.frameCount = frames.size();
    const std::string path = (run_ / name).string();
    // If the write fails, nothing is queued for sending.
    if (!CrashFileWriter::write(path.c_str(), (path + ".tmp").c_str(), record, images_, breadcrumbs_)) return;
    // Sent once the main thread runs again.
    QMetaObject::invokeMethod(
        sender_.get(), [sender = sender_.get()] { sender->sendPending(); }, Qt::QueuedConnection);
}

void SentryHub::addBreadcrumb(const SentryBreadcrumb& breadcrumb) {
    // Copied into a shared_ptr so beforeBreadcrumb can change it, or return null to drop it.
    auto crumb = std::make_shared<SentryBreadcrumb>(breadcrumb);
    // Zero counts as an unset timestamp and is replaced with now.
    if (crumb->timestamp == 0) crumb->timestamp = nowSeconds();
    if (options_.beforeBreadcrumb) crumb = options_.beforeBreadcrumb(crumb);
    // A text that is not UTF-8 (a path in another encoding) is kept with U+FFFD rather than thrown on.
    if (crumb) breadcrumbs_.add(crumb->toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quillmark
