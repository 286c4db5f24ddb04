# Windows: the console, Win32 memory, locks and files, and DirectSound, whose
# cooperative level may need a hidden window of the program's own (user32).
nightjar_layer(nightjar_platform platform/win32 PRIVATE dsound user32)
target_compile_definitions(nightjar_platform PUBLIC NOMINMAX)
