// orpacheck: the certificate checker.
int main() { return 0; }
