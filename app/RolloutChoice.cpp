// Which release this installation gets while one is rolled out: the list's own mirrors inside the
// share, the fallback release's folders on the same mirrors outside it. The list's signature covers
// the rollout line, so where releases are signed no server can move anyone in or out; the fallback is
// fetched and checked like any release.
#include "DebugTrace.h"
#include "FileUtils.h"
#include "InstallRecords.h"
#include "Rollout.h"
#include "UpdateServer.h"
#include "UpdateWorkflow.h"

void UpdateWorkflow::NoteRolloutLine(const std::string& line) {
    if (rolloutRun.listed || !ParseRolloutLine(line, rolloutRun.plan)) rolloutRun.malformed = true;
    rolloutRun.listed = true;
}

void UpdateWorkflow::ChooseRolloutMirrors() {
    RolloutRun& run = rolloutRun;
    if (run.malformed) {
        // Whoever published it meant some players not to have this release: nobody takes it.
        DebugTrace("CMainDlg::CheckVersion mirror list refused: its rollout line is malformed\n");
        mirrors.clear();
        run.listAccepted = false;
        return;
    }
    if (!run.listed) return;
    const std::string installDir = GetInstallDir();
    const uint32_t point = CohortPoint(InstallId(installDir), run.plan.release);
    const std::string had = ReadRolloutRecord(installDir);
    // Once updated through a rollout, an installation is never sent back to an older release: not when
    // the share is made smaller to halt it, nor when a fix is rolled out with the old fallback.
    const bool keeps = !had.empty() && had != run.plan.fallback;
    run.inside = point < static_cast<uint32_t>(run.plan.share) * 100 || keeps;
    DebugTrace("CMainDlg::CheckVersion rollout of %s to %d%%: this installation stands at %u.%02u%%%s, %s\n",
               run.plan.release.c_str(), run.plan.share, point / 100, point % 100, keeps ? " and had one" : "",
               run.inside ? "inside" : ("outside: keeps " + run.plan.fallback).c_str());
    if (run.inside) return;
    std::vector<std::string> fallback;
    for (const std::string& mirror : mirrors) {
        const std::string sibling = SiblingMirror(mirror, run.plan.fallback);
        if (sibling.empty())
            DebugTrace("CMainDlg::CheckVersion mirror without a release folder, skipped: %s\n", mirror.c_str());
        else
            fallback.push_back(sibling);
    }
    // With no mirror of the list left, the built-in one still serves the fallback, never the new release.
    if (fallback.empty()) fallback.push_back(SiblingMirror(DefaultMirror(), run.plan.fallback));
    mirrors.swap(fallback);
}

void UpdateWorkflow::RecordRollout() {
    // A list that did not arrive says nothing about the rollout: the record stays as it was.
    if (!rolloutRun.listAccepted) return;
    const std::string release = rolloutRun.listed && rolloutRun.inside ? rolloutRun.plan.release : std::string();
    if (!WriteRolloutRecord(GetInstallDir(), release))
        DebugTrace("CMainDlg %s cannot be written\n", kRolloutRecordFile);
}
