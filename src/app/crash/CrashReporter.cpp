/*
 * Starts and stops the crash-reporting SDK through a set of replaceable functions, gated on the
 * user's consent and on a non-empty data source name from the bundle's information list.
 * configure() fixes the SDK's options and sends every outgoing event and breadcrumb through
 * PathScrubber first.
 */
#include "app/crash/CrashReporter.h"

#include "app/look/ResourceBundle.h"
#include "app/crash/PathScrubber.h"
#include "platform/crash/SentrySDK.h"

namespace quillmark {

// The program's instance, made on first call over the real SDK and the main resource bundle.
CrashReporter& CrashReporter::shared() {
    static CrashReporter instance(
        Dependencies{[](const std::function<void(SentryOptions&)>& configure) { SentrySDK::start(configure); },
                     [] { SentrySDK::close(); }, [] { SentrySDK::discardPendingReports(); },
                     [](const std::string& key) { return ResourceBundle::main().infoString(key); }});
    return instance;
}

std::optional<std::string> CrashReporter::dsn() const {
    auto value = dependencies_.infoString("QuillmarkSentryDSN");
    // An empty entry counts as absent, so isAvailable() is false and nothing is started.
    if (!value || value->empty()) return std::nullopt;
    return value;  // exactly as stored: not trimmed
}

void CrashReporter::startIfConsented(bool consent) {
    if (!consent || started_) return;
    const auto dataSourceName = dsn();
    if (!dataSourceName) return;
    const auto shortVersion = dependencies_.infoString("CFBundleShortVersionString");
    dependencies_.start([&](SentryOptions& options) { configure(options, *dataSourceName, shortVersion); });
    // Set only after start(), so repeated consent starts the SDK once and stop() closes only what
    // was started.
    started_ = true;
}

void CrashReporter::stop() {
    if (!started_) return;
    dependencies_.close();
    started_ = false;
}

void CrashReporter::discardUnsentReports() {
    if (!started_ && dsn()) dependencies_.discardPendingReports();
}

// Calls the SDK directly rather than through the dependencies, so a test's recording SDK does not
// see it.
void CrashReporter::prepareThread() { SentrySDK::prepareThread(); }

void CrashReporter::configure(SentryOptions& options, const std::string& dsn,
                              const std::optional<std::string>& shortVersion) {
    options.dsn = dsn;
    options.environment = "production";
    options.releaseName = shortVersion ? std::optional<std::string>("quillmark@" + *shortVersion) : std::nullopt;
    options.attachStacktrace = true;
    options.tracesSampleRate = 0.0;
    options.enableAutoSessionTracking = false;
    options.enableSwizzling = false;
    options.beforeSend = [](std::shared_ptr<SentryEvent> event) {
        if (event) PathScrubber::scrubPaths(*event);
        return event;
    };
    options.beforeBreadcrumb = [](std::shared_ptr<SentryBreadcrumb> breadcrumb) {
        if (breadcrumb) PathScrubber::scrubPaths(*breadcrumb);
        return breadcrumb;
    };
}

}  // namespace quillmark
