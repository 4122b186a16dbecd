// DPI awareness of the process and the scale of each window (Win32 only).
// The functions of newer systems are looked up at run time, so the program
// still starts on systems (and Wine versions) that lack them.
#pragma once

#include <windows.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace larkspur::ui::native {

// The dots per inch at a scale factor of 1.
inline constexpr unsigned base_dpi = 96;

// Once per process, before the first window: per-monitor aware (version 2)
// where the system offers it, else aware of the system's one DPI.
void make_process_dpi_aware();
// The DPI the system gives `hwnd` (the system's DPI when it has no per-window one).
unsigned window_dpi(HWND hwnd);
// AdjustWindowRectEx for a window at `dpi` (its frame grows with the DPI).
void adjust_window_rect(RECT& r, DWORD style, unsigned dpi);

} // namespace larkspur::ui::native
