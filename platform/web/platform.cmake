# A page needs only memory and a console; it plays the song through its own
# audio graph.
nightjar_layer(nightjar_platform platform/web)
