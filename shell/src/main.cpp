#include "core/run.hpp"

int main() {
  pelikent::run();
  return 0;
}
