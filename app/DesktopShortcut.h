// The desktop shortcut "Velmora.lnk" to the updater in the installation folder.
#pragma once
#include <string>

// The user's desktop folder (UTF-8), or empty when the shell cannot name it.
std::string DesktopFolder();

// Writes folder\Velmora.lnk pointing at target (both UTF-8), replacing an older one. COM must be
// initialised on the calling thread. True when the shortcut was saved.
bool CreateDesktopShortcut(const std::string& target, const std::string& folder);
