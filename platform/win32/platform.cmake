# Windows: the console, Win32 memory, locks and files, and DirectSound, whose
# cooperative level may need a hidden window of the program's own (user32);
# worker threads from the standard library, sleeping on WaitOnAddress
# (synchronization).
find_package(Threads REQUIRED)
nightjar_layer(nightjar_platform platform/win32 Threads::Threads PRIVATE dsound user32 synchronization)
target_sources(nightjar_platform PRIVATE ${PROJECT_SOURCE_DIR}/platform/portable/allocation_record.cpp
                                         ${PROJECT_SOURCE_DIR}/platform/threads/worker_pool.cpp
                                         ${PROJECT_SOURCE_DIR}/platform/threads/change_counter.cpp)
target_compile_definitions(nightjar_platform PUBLIC NOMINMAX)
