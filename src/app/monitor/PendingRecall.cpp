/*
 * Keeps the last reference recall: record replaces it, and decide, called for each monitor event,
 * drops it once the window has passed and otherwise picks the level and label the HUD shows.
 */
#include "app/monitor/PendingRecall.h"

#include <cmath>

namespace quillmark {

bool PendingRecall::hasLanded(std::optional<double> reportedDB, double targetDB) {
    return reportedDB && std::abs(*reportedDB - targetDB) < landingToleranceDB;
}

void PendingRecall::record(std::string label, double levelDB, Clock::time_point at, bool landed) {
    recall_ = Recall{std::move(label), levelDB, at, landed};
}

PendingRecall::Shown PendingRecall::decide(bool isLevelEvent, std::optional<double> reportedDB, Clock::time_point now) {
    Shown shown{reportedDB, std::nullopt};
    if (!recall_) return shown;
    if (now - recall_->at >= window) {
        recall_.reset();
        return shown;
    }
    if (!isLevelEvent) return shown;
    // Landing sticks: once a report has come within tolerance, later reports show as reported,
    // even if they drift from the target again.
    if (!recall_->landed && hasLanded(reportedDB, recall_->levelDB)) recall_->landed = true;
    if (!recall_->landed) shown.levelDB = recall_->levelDB;
    shown.label = recall_->label;
    return shown;
}

}  // namespace quillmark
