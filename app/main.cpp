// Program entry: the global objects, then the windows in their order, then the message loop.
#include "app/application.h"

int main(int argc, char* argv[]) { return RunKivotec(argc, argv); }
