# A page needs only memory, a console, a lock and a pool of one thread; it
# plays the song through its own audio graph.
nightjar_layer(nightjar_platform platform/web)
