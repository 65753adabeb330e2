// The Win32 back end of winbadge, for a MATLAB or Octave on Windows:
// EnumWindows, InternalGetWindowText (titles read without a message, as
// UTF-16 and compared as UTF-8), LoadIconW and LoadImageW (icon files at
// the desktop's two icon sizes), the Windows Imaging Component for other
// image files, and SendMessageTimeoutW with WM_SETICON. Links against
// user32, gdi32 and ole32.
#pragma once

#include <memory>

#include "tools/winbadge/winbadge.hpp"

namespace flowlink::winbadge {

std::unique_ptr<WindowSystem> open_win32_window_system();

}  // namespace flowlink::winbadge
