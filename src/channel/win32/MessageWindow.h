#pragma once
#include <windows.h>

namespace driftsort {

// A message-only window of the class (registered here), which carries owner
// for its procedure (OwnerOf). Nullptr when the system gives none.
HWND CreateMessageWindow(const wchar_t* className, WNDPROC procedure, void* owner);

template <class T>
T* OwnerOf(HWND window)
{
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace driftsort
