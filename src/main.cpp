#include "app/shell/run.h"

int main() {
  kor::app::run();
  return 0;
}
