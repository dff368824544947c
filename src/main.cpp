/*
 * Hands control to the application's run and exits with its result.
 */
#include "app/shell/run.h"

int main() { return kor::app::run(); }
