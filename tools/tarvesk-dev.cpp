// Developer tool: perft, benchmarks and evaluation dumps on the engine's own code.
int main() { return 0; }
