#pragma once
#include <windows.h>

namespace SkinUI {

// Loads a DLL from the system folder by full path, so a planted copy beside the program or in the
// current folder is never picked up. Null when the library is missing or the path does not fit.
HMODULE LoadSystemLibrary(const char* fileName);

// An export of `module` as the function type F; null when the module or the export is missing.
template <class F>
F GetProcAs(HMODULE module, const char* name) {
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace SkinUI
