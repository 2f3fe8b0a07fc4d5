// Owns the test binaries' precompiled headers; built, never run.
int main() { return 0; }
