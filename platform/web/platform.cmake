# A page needs only memory, a console, a lock and a pool of one thread; it
# plays the song through its own audio graph.
nightjar_layer(nightjar_platform platform/web)
target_sources(nightjar_platform PRIVATE ${PROJECT_SOURCE_DIR}/platform/portable/allocation_record.cpp
                                         ${PROJECT_SOURCE_DIR}/platform/threads/critical_section.cpp)
