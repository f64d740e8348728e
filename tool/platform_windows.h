// What the Windows layer has beyond platform.h, for its tests.
#pragma once

#include <windows.h>

namespace tool {

// How a run stopped by Ctrl+C, Ctrl+Break or the console's closing ends, as
// Windows ends any console program on Ctrl+C.
constexpr DWORD kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The console control handler, installed with the first temporary file: on
// Ctrl+C, Ctrl+Break or the console's closing it removes the temporary file
// (the old file keeps its place) and ends the tool with kInterruptedStatus.
// It returns only for the events it leaves to the next handler.
BOOL WINAPI StopOnConsoleEvent(DWORD event);

}  // namespace tool
