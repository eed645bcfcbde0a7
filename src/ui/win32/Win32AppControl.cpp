#include "ui/win32/Win32AppControl.h"

#include <windows.h>

namespace driftsort {

// Posted, not sent: the handler that asks returns first, and the loop ends
// at its next GetMessage.
void Win32AppControl::RequestTermination() { PostQuitMessage(0); }

}  // namespace driftsort
