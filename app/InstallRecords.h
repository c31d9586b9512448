// What the updater keeps about this installation for staged rollouts, beside its other records in the
// installation folder: a random id, made once and never derived from anything personal, and the
// rollout release this installation went to (so a share made smaller never takes it back).
#pragma once
#include <string>

extern const char kInstallIdFile[];
extern const char kRolloutRecordFile[];

// 32 lower-case hexadecimal digits. Made from the system's random source and kept on first use; a
// missing or damaged file gets a new id. When the id cannot be kept it still serves this run.
std::string InstallId(const std::string& installDir);

// The rollout release recorded after the last successful update through one; empty when none.
std::string ReadRolloutRecord(const std::string& installDir);
// Keeps release (empty: removes the record).
bool WriteRolloutRecord(const std::string& installDir, const std::string& release);
