#include "Heartbeat.h"

#include <windows.h>
#include <rapidjson/document.h>

int32_t HeartbeatTime() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(counter.QuadPart / frequency.QuadPart));
}

std::string HeartbeatText(uint32_t pid, int32_t time) {
    return "{\"pid\":" + std::to_string(pid) + ", \"time\":" + std::to_string(time) + "}";
}

namespace {

// Members that are not integers within the signed 64-bit range count as 0, as does a missing one.
uint32_t LowWord(const rapidjson::Value& object, const char* name) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsInt64()) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(member->value.GetInt64()));
}

}  // namespace

HeartbeatInfo ClassifyHeartbeat(const std::string& text, uint32_t ownPid, int32_t now) {
    HeartbeatInfo info;
    if (text.empty()) return info;
    info.state = HeartbeatState::Invalid;
    rapidjson::Document doc;
    // Channel texts come from any program on the machine: the iterative parser keeps deep nesting
    // from exhausting the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return info;
    info.pid = LowWord(doc, "pid");
    info.time = static_cast<int32_t>(LowWord(doc, "time"));
    if (info.pid == 0 || info.time == 0) return info;
    // The clock's low 32 bits wrap; the difference taken in 32 bits stays right across the wrap.
    info.age = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(info.time));
    if (info.pid == ownPid)
        info.state = HeartbeatState::Own;
    else if (info.age > kHeartbeatMaxAge || info.age < -kHeartbeatMaxAge || !IsProcessRunning(info.pid))
        info.state = HeartbeatState::Stale;
    else
        info.state = HeartbeatState::Live;
    return info;
}

bool IsProcessRunning(uint32_t pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
