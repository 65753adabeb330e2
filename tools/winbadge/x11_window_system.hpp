// The X11 back end of winbadge.
#pragma once

#include <memory>

#include "tools/winbadge/winbadge.hpp"

namespace flowlink::winbadge {

// Connects to the display that DISPLAY names; WindowSystemError when there
// is none. The connection lives as long as the object.
//
// Top-level windows are the window manager's client list (_NET_CLIENT_LIST
// on the root window), or the root's children where there is none. Titles
// come from _NET_WM_NAME, else WM_NAME. Icons are set in _NET_WM_ICON: the
// small icon as its 16 x 16 image, the big one as its 32 x 32 image; setting
// one size leaves the other sizes there, and a failed load removes that
// size. Numbered icons are the stock ids 32512 to 32517, named icons the
// five stock names (IDI_ERROR and so on); anything else fails to load.
std::unique_ptr<WindowSystem> open_x11_window_system();

}  // namespace flowlink::winbadge
