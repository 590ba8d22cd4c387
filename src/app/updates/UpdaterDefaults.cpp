/*
 * Stores the updater's last check time and skipped version in the user's settings under the two
 * keys the class names.
 */
#include "app/updates/UpdaterDefaults.h"

#include "app/settings/UserDefaults.h"

namespace quillmark {

std::optional<UpdaterSettings::TimePoint> UpdaterDefaults::lastCheck() const {
    if (!defaults_.contains(lastCheckKey)) return std::nullopt;
    // The stored number is read as fractional seconds; the cast truncates it toward zero to the
    // time point's own tick.
    const std::chrono::duration<double> sinceEpoch(defaults_.number(lastCheckKey));
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(sinceEpoch));
}

void UpdaterDefaults::setLastCheck(TimePoint when) {
    // Written as fractional seconds since the time point's epoch, so a sub-second part survives
    // the round trip.
    defaults_.setNumber(lastCheckKey, std::chrono::duration<double>(when.time_since_epoch()).count());
}

std::optional<std::string> UpdaterDefaults::skippedVersion() const { return defaults_.string(skippedVersionKey); }

void UpdaterDefaults::setSkippedVersion(const std::string& version) { defaults_.setString(skippedVersionKey, version); }

}  // namespace quillmark
