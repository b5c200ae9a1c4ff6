// The start-up and memory reference: a C program that does nothing, linked
// the usual way.
int main(void) { return 0; }
