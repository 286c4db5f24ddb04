# Linux: sound through PortAudio, and the two libraries beneath it whose
# messages it quiets; worker threads from the standard library.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO REQUIRED IMPORTED_TARGET portaudio-2.0 alsa jack)
nightjar_layer(nightjar_platform platform/linux Threads::Threads PRIVATE PkgConfig::AUDIO)
target_sources(nightjar_platform PRIVATE ${PROJECT_SOURCE_DIR}/platform/portable/allocation_record.cpp
                                         ${PROJECT_SOURCE_DIR}/platform/threads/worker_pool.cpp
                                         ${PROJECT_SOURCE_DIR}/platform/threads/change_counter.cpp
                                         ${PROJECT_SOURCE_DIR}/platform/threads/critical_section.cpp)
