// orpa: the prover's front end.
int main() { return 0; }
