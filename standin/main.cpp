// Placeholder until the stand-in font manager lands.
int main() { return 0; }
