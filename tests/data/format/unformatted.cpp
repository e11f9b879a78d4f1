// A file as clang-format would not leave it, for the check that names it.
int Badly (int x) { return x+1; }
