// Linked with every object of the dsp library and nothing else of ours: the
// link fails if dsp uses another layer.
int main() { return 0; }
