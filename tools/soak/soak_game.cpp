// Stands in for "Game.exe" in the soak's installation: the updater starts it at the end of a run that
// completed, and it ends at once.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
