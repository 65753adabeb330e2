// The Win32 back end of winbadge, for a MATLAB or Octave on Windows: the
// desktop's own calls (EnumWindows, GetWindowTextA, LoadIconA, LoadImageA,
// SendMessageA with WM_SETICON). Links against user32.
#pragma once

#include <memory>

#include "tools/winbadge/winbadge.hpp"

namespace flowlink::winbadge {

std::unique_ptr<WindowSystem> open_win32_window_system();

}  // namespace flowlink::winbadge
