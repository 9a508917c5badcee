// PENDING: the stand-in render tool.
int main() { return 1; }
