// CNotifyPump: notifications to message-map handlers, through the chain of base maps.
#include "WindowBase.h"

#include "controls/Control.h"

namespace SkinUI {
namespace {

// Routes a notification to a handler in a message map. NotifyPump first offers it to each
// registered virtual window whose name matches the message's virtualWnd, ignoring case, and
// otherwise uses this pump's own maps. LoopDispatch walks from GetMessageMap through each
// getBaseMap, and FindEntry picks the entry within one map. The first map holding a match ends the
// walk. Each entry table ends with a UISigEnd entry whose type and control are both empty.
bool IsEnd(const UI_MSGMAP_ENTRY& entry) {
    return entry.signature == UISigEnd && entry.type[0] == '\0' && entry.control[0] == '\0';
}

// An entry naming the sender wins at once; otherwise the last entry for any control.
const UI_MSGMAP_ENTRY* FindEntry(const UI_MSGMAP_ENTRY* entries, const TNotifyUI& msg) {
    CUIString sender = msg.sender != nullptr ? msg.sender->GetName() : CUIString();
    const UI_MSGMAP_ENTRY* anyControl = nullptr;
    for (const UI_MSGMAP_ENTRY* entry = entries; !IsEnd(*entry); ++entry) {
        if (msg.type != entry->type) continue;
        if (entry->control[0] == '\0') {
            anyControl = entry;
        } else if (sender == entry->control) {
            return entry;
        }
    }
    return anyControl;
}

}  // namespace

// A table holding only the end marker, with a null base map, so a walk that reaches it stops after
// finding nothing.
const UI_MSGMAP_ENTRY CNotifyPump::messageEntries_[] = {{"", "", UISigEnd, nullptr, nullptr}};
const UI_MSGMAP CNotifyPump::messageMap_ = {nullptr, CNotifyPump::messageEntries_};

const UI_MSGMAP* CNotifyPump::GetMessageMap() const { return &messageMap_; }

bool CNotifyPump::AddVirtualWnd(LPCSTR name, CNotifyPump* pump) {
    // Rejects a null name and a name already registered, so each virtual-window name leads to
    // exactly one pump.
    if (name == nullptr || virtualWnds.Find(name) != nullptr) return false;
    return virtualWnds.Insert(name, pump);
}

bool CNotifyPump::RemoveVirtualWnd(LPCSTR name) {
    return name != nullptr && virtualWnds.Remove(name);
}

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
    if (!msg.virtualWnd.IsEmpty()) {
        for (int i = 0; i < virtualWnds.GetSize(); ++i) {
            LPCSTR key = virtualWnds.GetAt(i);
            if (key == nullptr || msg.virtualWnd.CompareNoCase(key) != 0) continue;
            // No reordering lookup while the map is being enumerated.
            CNotifyPump* pump = static_cast<CNotifyPump*>(virtualWnds.Find(key, false));
            // A pump whose maps match nothing lets the search go on to the next key, and finally
            // to this pump's own maps.
            if (pump != nullptr && pump->LoopDispatch(msg)) return;
        }
    }
    LoopDispatch(msg);
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
    for (const UI_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->getBaseMap != nullptr ? map->getBaseMap() : nullptr) {
        const UI_MSGMAP_ENTRY* entry = FindEntry(map->entries, msg);
        if (entry == nullptr) continue;
        // A found entry ends the walk even when its member pointer is null; any other signature
        // returns false without searching the base maps.
        switch (entry->signature) {
        case UISigWParamLParam:
            if (entry->wParamLParam != nullptr) (this->*entry->wParamLParam)(msg.wParam, msg.lParam);
            return true;
        case UISigNotify:
            if (entry->handler != nullptr) (this->*entry->handler)(msg);
            return true;
        default:
            return false;
        }
    }
    return false;
}

}  // namespace SkinUI
