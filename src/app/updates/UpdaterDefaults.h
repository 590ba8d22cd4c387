/*
 * Declares the UpdaterSettings kept in the user's settings under two fixed keys, reading and
 * writing through a settings object it holds by reference.
 */
#pragma once

#include "platform/updater/UpdaterSettings.h"

namespace quillmark {

class UserDefaults;

// The updater's memory in the settings: "Quillmark.updater.lastCheck" (seconds since 1970) and
// "Quillmark.updater.skippedVersion".
class UpdaterDefaults final : public UpdaterSettings {
public:
    static constexpr const char* lastCheckKey = "Quillmark.updater.lastCheck";
    static constexpr const char* skippedVersionKey = "Quillmark.updater.skippedVersion";

    // Only the reference is kept, so the UserDefaults must outlive this object.
    explicit UpdaterDefaults(UserDefaults& defaults) : defaults_(defaults) {}

    std::optional<TimePoint> lastCheck() const override;
    void setLastCheck(TimePoint when) override;
    std::optional<std::string> skippedVersion() const override;
    void setSkippedVersion(const std::string& version) override;

private:
    // Every read and write goes straight through to this store; nothing is cached here.
    UserDefaults& defaults_;
};

}  // namespace quillmark
