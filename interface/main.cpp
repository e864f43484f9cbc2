// Program entry.
int main() { return 1; }
