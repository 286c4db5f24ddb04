// Sleeping on Windows handles the waiting messages of the thread's windows.
#include "platform/sleep.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace nightjar {
namespace {

// Global because the window procedure is a plain callback with no other place to count.
int handledMessages = 0;

LRESULT CALLBACK countMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_USER is counted; everything goes on to the default handling.
  if (message == WM_USER) ++handledMessages;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(Sleep, HandlesTheMessagesWaitingForTheThreadsWindows) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = countMessages;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "NightjarSleepTest";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  const HWND window = CreateWindowExA(0, "NightjarSleepTest", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);

  PostMessageA(window, WM_USER, 0, 0);
  PostMessageA(window, WM_USER, 0, 0);
  // Both messages are only queued, so the count reaches 2 only if the sleep dispatches them.
  sleepMilliseconds(1);
  EXPECT_EQ(handledMessages, 2);

  // The window goes first, as a class cannot be unregistered while windows of it exist.
  DestroyWindow(window);
  UnregisterClassA("NightjarSleepTest", GetModuleHandleA(nullptr));
}

}  // namespace
}  // namespace nightjar
