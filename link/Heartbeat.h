// The heartbeat text a running program keeps in its role's channel, and how old and whose it is.
#pragma once
#include <cstdint>
#include <string>

// Seconds on the performance counter. Every process of the machine reads the same counter (it runs from
// start-up), so one process can judge the age of another's heartbeat, and the other programs of the link
// write this clock too. The low 32 bits, as written into the text.
int32_t HeartbeatTime();

// {"pid":4242, "time":7300}
std::string HeartbeatText(uint32_t pid, int32_t time);

// A heartbeat older (or newer) than this many seconds is left over from a program that is gone.
constexpr int32_t kHeartbeatMaxAge = 5;

enum class HeartbeatState {
    Empty,    // cleared channel
    Invalid,  // not a JSON object with non-zero integer "pid" and "time"
    Own,      // written by the asking process
    Stale,    // another process id that no longer runs, or too old
    Live,     // another running process, fresh
};

struct HeartbeatInfo {
    HeartbeatState state = HeartbeatState::Empty;
    uint32_t pid = 0;  // low 32 bits of "pid"
    int32_t time = 0;  // low 32 bits of "time"
    int32_t age = 0;   // now - time, in seconds
};

HeartbeatInfo ClassifyHeartbeat(const std::string& text, uint32_t ownPid, int32_t now);

// False once the process has ended; a process of another user that we may not open still counts as running.
bool IsProcessRunning(uint32_t pid);
