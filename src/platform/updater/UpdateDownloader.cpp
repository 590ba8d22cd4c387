#include "platform/updater/UpdateDownloader.h"

#include "platform/updater/UpdateUrlPolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace quillmark {
namespace {

std::string notAllowed(const QUrl& url) {
    return "Updates are only fetched over HTTPS, not from " + url.toDisplayString().toStdString() + ".";
}

// Set on a reply whose redirect left HTTPS.
const char* const kRefusedRedirect = "quillmarkRefusedRedirect";
// Counts the redirects a reply followed.
const char* const kRedirects = "quillmarkRedirects";
// A server that sends nothing for this long is given up on, so that a check always ends.
constexpr int kTransferTimeoutMs = 30'000;
// More than any publisher's mirrors need; past this the server is going round in circles.
constexpr int kMaxRedirects = 10;

std::string loopError(const QUrl& url) {
    return "The server redirects " + url.toDisplayString().toStdString() + " in a loop.";
}

// Where a redirect answer points, resolved against the address that gave it.
std::optional<QUrl> redirectTarget(QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray location = reply.rawHeader("Location");
    if (!status.isValid() || status.toInt() < 300 || status.toInt() > 399 || location.isEmpty()) return std::nullopt;
    return reply.url().resolved(QUrl::fromEncoded(location));
}

std::string replyError(QNetworkReply& reply) {
    const QVariant refused = reply.property(kRefusedRedirect);
    if (refused.isValid()) return notAllowed(refused.toUrl());
    // Qt refuses some redirects (file:, ftp:, HTTPS to HTTP) before it lets us see them.
    if (const auto target = redirectTarget(reply); target && !UpdateUrlPolicy::isAllowed(*target))
        return notAllowed(*target);
    if (reply.property(kRedirects).toInt() > kMaxRedirects) return loopError(reply.url());
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        return "The server answered " + std::to_string(status.toInt()) + " for " +
               reply.url().toDisplayString().toStdString() + ".";
    return reply.errorString().toStdString() + ".";
}

// Why a reply that Qt reports as complete holds no answer to use: after a run of redirects Qt can end
// a reply without an error and without a final answer.
std::optional<std::string> incompleteError(QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status <= 299) return std::nullopt;
    if (reply.property(kRedirects).toInt() > 0) return loopError(reply.url());
    return "The server gave no answer for " + reply.url().toDisplayString().toStdString() + " (status " +
           std::to_string(status) + ").";
}

std::string errnoText(int error) { return std::generic_category().message(error); }

// 0 or the failing write's errno.
int writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += put;
    }
    return 0;
}

void drop(QPointer<QNetworkReply>& reply) {
    if (!reply) return;
    QNetworkReply* gone = reply;
    reply = nullptr;
    QObject::disconnect(gone, nullptr, nullptr, nullptr);
    gone->abort();
    gone->deleteLater();
}

}  // namespace

UpdateDownloader::UpdateDownloader() : network_(std::make_unique<QNetworkAccessManager>()) {}

UpdateDownloader::~UpdateDownloader() {
    drop(feedReply_);
    cancelDownload();
}

QNetworkReply* UpdateDownloader::get(const QUrl& url) {
    QNetworkRequest request(url);
    // Each hop is checked like the first, so a redirect cannot leave HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        const int redirects = reply->property(kRedirects).toInt() + 1;
        reply->setProperty(kRedirects, redirects);
        const bool allowed = UpdateUrlPolicy::isAllowed(target);
        if (!allowed) reply->setProperty(kRefusedRedirect, target);
        if (!allowed || redirects > kMaxRedirects) {
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });
    return reply;
}

void UpdateDownloader::fetchFeed(const QUrl& url, qint64 maxBytes, std::function<void(FeedResult)> done) {
    drop(feedReply_);
    if (!UpdateUrlPolicy::isAllowed(url)) {
        done({std::nullopt, notAllowed(url)});
        return;
    }
    feedBytes_.clear();
    feedLimit_ = maxBytes;
    feedError_.reset();
    feedDone_ = std::move(done);
    feedReply_ = get(url);
    QObject::connect(feedReply_, &QNetworkReply::readyRead, network_.get(), [this] { receiveFeed(); });
    QObject::connect(feedReply_, &QNetworkReply::finished, network_.get(), [this] { finishFeed(); });
}

void UpdateDownloader::receiveFeed() {
    feedBytes_ += feedReply_->readAll();
    if (feedBytes_.size() <= feedLimit_) return;
    feedError_ = "The update feed is larger than " + std::to_string(feedLimit_ / 1024) + " KiB.";
    feedReply_->abort();
}

void UpdateDownloader::finishFeed() {
    QPointer<QNetworkReply> reply = feedReply_;
    feedReply_ = nullptr;
    reply->deleteLater();
    FeedResult result;
    if (feedError_) result.error = *feedError_;
    else if (reply->error() != QNetworkReply::NoError) result.error = replyError(*reply);
    else if (auto incomplete = incompleteError(*reply)) result.error = std::move(*incomplete);
    else result.bytes = feedBytes_ + reply->readAll();
    feedBytes_.clear();
    auto done = std::move(feedDone_);
    done(std::move(result));
}

void UpdateDownloader::download(const QUrl& url, const QString& targetPath, std::optional<std::int64_t> expectedLength,
                                Progress progress, Finished done) {
    cancelDownload();
    if (!UpdateUrlPolicy::isAllowed(url)) {
        done(notAllowed(url));
        return;
    }
    const QFileInfo target(targetPath);
    QDir().mkpath(target.absolutePath());
    // Beside the target, so that taking its name is a rename within one directory.
    std::string temporary = QDir(target.absolutePath())
                                .filePath(QStringLiteral(".%1.download-XXXXXX").arg(target.fileName()))
                                .toStdString();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        done("The update could not be saved in " + target.absolutePath().toStdString() + ": " + errnoText(errno) + ".");
        return;
    }
    // Readable by the desktop's package installer, as a file saved the usual way would be.
    ::fchmod(fd, 0644);
    fd_ = fd;
    temporaryPath_ = std::move(temporary);
    targetPath_ = target.absoluteFilePath();
    expectedLength_ = expectedLength;
    received_ = 0;
    progress_ = std::move(progress);
    downloadDone_ = std::move(done);
    downloadReply_ = get(url);
    QObject::connect(downloadReply_, &QNetworkReply::metaDataChanged, network_.get(), [this] { checkAnnouncedLength(); });
    QObject::connect(downloadReply_, &QNetworkReply::readyRead, network_.get(), [this] { receiveDownload(); });
    QObject::connect(downloadReply_, &QNetworkReply::finished, network_.get(), [this] { finishDownload(); });
}

// A server that announces more than the feed's length is not waited for.
void UpdateDownloader::checkAnnouncedLength() {
    const int status = downloadReply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = downloadReply_->header(QNetworkRequest::ContentLengthHeader);
    if (!expectedLength_ || status < 200 || status > 299 || !announced.isValid()) return;
    if (announced.toLongLong() > *expectedLength_) failDownload(tooLarge());
}

std::string UpdateDownloader::tooLarge() const {
    return "The download is larger than the " + std::to_string(*expectedLength_) +
           " bytes the update feed gives; it was stopped.";
}

void UpdateDownloader::receiveDownload() {
    const QByteArray chunk = downloadReply_->readAll();
    received_ += chunk.size();
    if (expectedLength_ && received_ > *expectedLength_) {
        failDownload(tooLarge());
        return;
    }
    if (const int error = writeAll(fd_, chunk)) {
        failDownload(saveError(error));
        return;
    }
    std::int64_t total = expectedLength_.value_or(0);
    if (total == 0)
        total = std::max<std::int64_t>(downloadReply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 0);
    if (progress_) progress_(received_, total);
}

void UpdateDownloader::finishDownload() {
    if (downloadReply_->bytesAvailable() > 0) receiveDownload();
    if (!downloadReply_) return;  // failed while reading the rest
    if (downloadReply_->error() != QNetworkReply::NoError) {
        failDownload("The update could not be downloaded: " + replyError(*downloadReply_));
        return;
    }
    if (auto incomplete = incompleteError(*downloadReply_)) {
        failDownload("The update could not be downloaded: " + *incomplete);
        return;
    }
    // Closing reports a write the system could not complete; the rename makes the file whole at once.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        failDownload(saveError(errno));
        return;
    }
    if (std::rename(temporaryPath_.c_str(), targetPath_.toStdString().c_str()) != 0) {
        failDownload(saveError(errno));
        return;
    }
    temporaryPath_.clear();
    auto done = std::move(downloadDone_);
    endDownload();
    done(std::nullopt);
}

void UpdateDownloader::failDownload(const std::string& error) {
    auto done = std::move(downloadDone_);
    cancelDownload();
    if (done) done(error);
}

void UpdateDownloader::cancelDownload() {
    drop(downloadReply_);
    endDownload();
}

void UpdateDownloader::endDownload() {
    if (downloadReply_) {
        downloadReply_->deleteLater();
        downloadReply_ = nullptr;
    }
    discardFile();
    progress_ = nullptr;
    downloadDone_ = nullptr;
}

std::string UpdateDownloader::saveError(int error) const {
    return "The update could not be saved in " + QFileInfo(targetPath_).absolutePath().toStdString() + ": " +
           errnoText(error) + ".";
}

// What is left of a download that did not complete goes.
void UpdateDownloader::discardFile() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    targetPath_.clear();
}

}  // namespace quillmark
