// The executable: everything lives in the core library.
int main() { return 0; }
