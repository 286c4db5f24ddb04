# Linux: sound through PortAudio, and the two libraries beneath it whose
# messages it quiets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO REQUIRED IMPORTED_TARGET portaudio-2.0 alsa jack)
nightjar_layer(nightjar_platform platform/linux Threads::Threads PRIVATE PkgConfig::AUDIO)
