// Exits at once with status 0; it ignores arguments and prints nothing.
int main(){}
