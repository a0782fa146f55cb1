#include "platform.hpp"

// The program takes no arguments and reads no settings: everything is compiled in.
int main() { return murbo::run_application(); }
